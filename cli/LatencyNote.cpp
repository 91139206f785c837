/*
 * Turns the result of lowering a USB adapter's latency timer into a note for the user, naming the
 * device path so that each port of a gang speaks for its own adapter.
 */
#include "cli/LatencyNote.h"

std::string LatencyAdvice(LatencyResult result, const std::string& devicePath)
{
    switch (result) {
    case LatencyResult::NotPermitted:
        return "note: cannot lower the latency timer of the USB adapter on " + devicePath
            + " (not permitted), so each reply may wait for it and the load takes longer. A udev rule can let "
              "the dialout group change it: see \"USB serial adapters\" in the README";
    case LatencyResult::NoSetting:
        return "note: the driver of the USB adapter on " + devicePath
            + " has no latency setting, so replies may wait in the adapter and the load takes longer";
    case LatencyResult::SetByUser:
        return "note: the USB adapter on " + devicePath
            + " holds each short reply back until its latency timer runs out, and Windows does not let a "
              "program lower it, so the load takes longer. Set it to 1 ms in Device Manager: the port's "
              "Properties, Port Settings, Advanced, Latency Timer (msec)";
    // A port not open, a timer already lowered, or a device that is no adapter leaves nothing to
    // say: the empty string tells the caller to print no note.
    case LatencyResult::NotOpen:
    case LatencyResult::Lowered:
    case LatencyResult::NotAnAdapter: break;
    }
    return {};
}
