/*
 * Presents the loader's end of a shared MemoryLine as a PortDevice. A read first takes what is
 * queued, then waits once on the line and takes again. Every byte moved either way is reported to
 * PortEvents. The device marks itself lost when the line refuses a write or a read finds an empty
 * queue on a hung-up line, and nothing clears that mark.
 */
#include "serial/MemoryPort.h"

#include "serial/SystemError.h"

namespace {

using Clock = std::chrono::steady_clock;

class MemoryDevice final : public PortDevice {
public:
    explicit MemoryDevice(std::shared_ptr<MemoryLine> line)
        : m_line(std::move(line))
    {
        // Purges bytes left for the loader by an earlier device on the same line, as opening a
        // serial device purges its queues.
        m_line->Drop(MemoryLine::End::Loader);
    }
    ~MemoryDevice() override { m_line->Drop(MemoryLine::End::Loader); }
    MemoryDevice(const MemoryDevice&) = delete;
    MemoryDevice& operator=(const MemoryDevice&) = delete;

    bool Setup(std::uint32_t, std::uint8_t parity, std::uint8_t stopBits, DeviceFailure& failure) override
    {
        // The line has no rate of its own: the simulated target paces it.
        if (parity > 2 || (stopBits != 0 && stopBits != 2)) {
            // Only parity values 0 to 2 and stop-bit values 0 and 2 pass; the baud rate is
            // ignored.
            failure = { PortError::Unsupported, InvalidArgumentCode(), SystemErrorText(InvalidArgumentCode()) };
            return false;
        }
        return true;
    }

    std::int32_t Read(std::span<std::uint8_t> buffer, int timeoutMs, PortEvents& events) override
    {
        std::size_t received = Take(buffer, events);
        // Bytes already queued are returned without waiting for more, and a lost device returns at
        // once without waiting.
        if (received > 0 || m_lost)
            return static_cast<std::int32_t>(received);
        // One deadline for the whole read, as on a device.
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
        // Waiting for buffer.size() bytes ends the wait early only when the whole buffer can be
        // filled; otherwise the read returns whatever arrived by the deadline.
        const MemoryLine::Waited waited = m_line->Wait(MemoryLine::End::Loader, buffer.size(), deadline);
        received = Take(buffer, events);
        // Bytes still queued after a hang-up are handed out first; the device counts as lost only
        // once the queue is empty.
        if (received == 0 && waited.hungUp)
            m_lost = true;
        return static_cast<std::int32_t>(received);
    }

    bool Write(std::span<const std::uint8_t> bytes, PortEvents& events) override
    {
        if (!m_line->Write(MemoryLine::End::Loader, bytes)) {
            // A refused write means the line has hung up, so the bytes are not reported as sent.
            m_lost = true;
            return false;
        }
        events.Sent(bytes);
        return true;
    }

    bool Lost() const override { return m_lost; }
    LatencyResult Latency() const override { return LatencyResult::NotAnAdapter; }

private:
    std::size_t Take(std::span<std::uint8_t> buffer, PortEvents& events)
    {
        // Events see exactly the bytes taken, through buffer.first(taken), not the whole buffer.
        const std::size_t taken = m_line->Read(MemoryLine::End::Loader, buffer);
        if (taken > 0)
            events.Received(buffer.first(taken));
        else if (m_line->HungUp())
            m_lost = true;
        return taken;
    }

    std::shared_ptr<MemoryLine> m_line;
    bool m_lost = false;
};

} // namespace

std::unique_ptr<PortDevice> OpenMemoryDevice(std::shared_ptr<MemoryLine> line, DeviceFailure& failure)
{
    // A null line and a line that has already hung up both fail the open the same way, as a
    // missing device.
    if (!line || line->HungUp()) {
        failure = { PortError::NoSuchDevice, InvalidArgumentCode(), "the simulated target's line has gone" };
        return nullptr;
    }
    return std::make_unique<MemoryDevice>(std::move(line));
}
