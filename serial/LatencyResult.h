#pragma once

// What became of the port's latency when it was opened.
enum class [[nodiscard]] LatencyResult {
    NotOpen, // no port has been opened
    Lowered, // at its minimum while the port is open (or it was already); put back on close
    NotPermitted, // the adapter has a latency setting that this user may not change
    NoSetting, // a USB serial adapter whose driver offers no latency setting
    NotAnAdapter, // nothing to lower: a pseudo-terminal, a CDC ACM device, ...
    // A USB serial adapter whose latency timer is above its minimum, and that a program cannot
    // lower while it runs: the user sets it in the port's settings (Windows' Device Manager).
    SetByUser,
};
