#pragma once
// How the Windows serial device reads the system's error codes. Windows builds only.

#include "serial/PortError.h"

// The kind of an open's failure (GetLastError after CreateFile).
PortError PortOpenErrorKind(unsigned long error);

// The error a transfer ends with when its own timeout ran out: it ends with what crossed by then.
bool IsTransferTimeout(unsigned long error);

// The error of a call on an open port says that the device has gone (an unplugged USB adapter),
// which ends every wait on it, as a hang-up does on Linux.
bool IsDeviceGoneError(unsigned long error);
