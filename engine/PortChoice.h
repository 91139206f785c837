#pragma once
#include <string>
#include <string_view>

// The device that Re-Set COM opens for the text in the port box. A text that begins with '/' is a
// device path. Otherwise the port number comes from the text's length, as the box has always
// read it: 4 characters ("COM7") give the 4th as a digit, 5 characters ("COM12") the 4th and 5th,
// any other length port 1; a character that is not a digit counts 0, and the first three
// characters are not looked at. Port n is /dev/ttyS{n-1}; port 0 gives an empty path, which no
// open accepts.
std::string ResetComDevicePath(std::string_view portText);
