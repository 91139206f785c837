#include "sim/WakeEvent.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace sim {

std::optional<WakeEvent> WakeEvent::Create()
{
    UniqueFd fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!fd.Valid())
        return std::nullopt;
    return WakeEvent(std::move(fd));
}

void WakeEvent::Signal() const
{
    if (!fd_.Valid())
        return;
    const std::uint64_t one = 1;
    // A full counter already means "wake up", so a failed write loses nothing.
    if (::write(fd_.Get(), &one, sizeof one) < 0) { }
}

void WakeEvent::Drain() const
{
    std::uint64_t count = 0;
    if (::read(fd_.Get(), &count, sizeof count) < 0) { }
}

} // namespace sim
