/*
 * Maps the port box's text to a device: a path passes through unchanged, and any other text yields
 * a number for PortPathFromNumber.
 */
#include "engine/PortChoice.h"

#include "serial/PortText.h"

namespace {

int DigitValue(char ch)
{
    return (ch >= '0' && ch <= '9') ? ch - '0' : 0;
}

} // namespace

std::string ResetComDevicePath(std::string_view portText)
{
    if (!portText.empty() && portText.front() == '/')
        return std::string(portText);
    int number = 1;
    if (portText.size() == 4)
        number = DigitValue(portText[3]);
    else if (portText.size() == 5)
        number = 10 * DigitValue(portText[3]) + DigitValue(portText[4]);
    return PortPathFromNumber(number);
}
