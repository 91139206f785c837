#pragma once
#include <cstdint>
#include <functional>
#include <span>

// Observer of every byte that crosses the port, for a front end's trace file.
enum class TraceDirection { Sent, Received };
using PortTrace = std::function<void(TraceDirection, std::span<const std::uint8_t>)>;
