#pragma once
#include <string>

// The system's own error codes and their texts: errno and strerror on POSIX, GetLastError and
// FormatMessage on Windows. A front end shows the text next to what it tried, so that the user
// reads the reason in the system's words.
std::string SystemErrorText(int code);

// The codes the port uses for failures of its own making.
int InvalidArgumentCode(); // EINVAL, ERROR_INVALID_PARAMETER
int NotOpenCode(); // EBADF, ERROR_INVALID_HANDLE
