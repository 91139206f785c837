#pragma once
// The loader's end of the simulated line, driven with plain POSIX calls. Every read is bounded
// so that a broken simulator fails a test instead of hanging it.

#include <string>
#include <string_view>

#include "serial/UniqueFd.h"

namespace simtest {

// Byte strings: they compare, concatenate and print well in failure messages.
using Bytes = std::string;

// Only ever reached when something is broken.
inline constexpr int kReplyTimeoutMs = 3000;

class SlaveLine {
public:
    // `makeRaw` false leaves the line as the simulator set it up.
    explicit SlaveLine(const std::string& path, bool makeRaw = true);

    bool IsOpen() const { return fd_.Valid(); }
    int Fd() const { return fd_.Get(); }
    void Close() { fd_.Reset(); }

    bool Write(std::string_view bytes);
    // `count` bytes, or fewer when timeoutMs passes first.
    Bytes Read(std::size_t count, int timeoutMs = kReplyTimeoutMs);
    // Everything up to and including the first `marker`; all that came when timeoutMs passes first.
    Bytes ReadThrough(std::string_view marker, int timeoutMs = kReplyTimeoutMs);
    // Whatever arrives within windowMs.
    Bytes Collect(int windowMs);

private:
    // Appends what is there, waiting at most until the deadline; false on timeout or error.
    bool ReadSome(Bytes& into, std::size_t max, int waitMs);

    UniqueFd fd_;
};

} // namespace simtest
