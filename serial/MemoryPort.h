#pragma once
#include "serial/MemoryLine.h"
#include "serial/PortDevice.h"

#include <memory>

// The loader's end of a MemoryLine as a port device. It drops what waited for the loader when it
// opens and when it closes, as a serial device's queues are purged then; a line that hung up
// reads as a device that went away.
std::unique_ptr<PortDevice> OpenMemoryDevice(std::shared_ptr<MemoryLine> line, DeviceFailure& failure);
