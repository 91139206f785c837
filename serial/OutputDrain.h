#pragma once
#include <chrono>
#include <cstdint>

// Waits until the driver of the terminal fd has handed every byte written to it to the line, or
// until the deadline, whichever comes first. True when nothing was left queued in time.
//
// tcdrain would wait without bound for a device that stopped taking bytes (a USB adapter that
// hangs, a line held by flow control), and with it the caller, or a window being closed. The
// queue is asked instead, with waits of about the time the line needs for what is still queued
// at baudRate. Bytes in a UART's own FIFO are not counted: they leave within a few byte times.
bool DrainOutputUntil(int fd, std::chrono::steady_clock::time_point deadline, std::uint32_t baudRate);
