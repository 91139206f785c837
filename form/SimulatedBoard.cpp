#include "form/SimulatedBoard.h"

#include "sim/SimTarget.h"

SimulatedBoard::SimulatedBoard(sim::SimOptions options, std::chrono::milliseconds powerUpDelay)
    : m_options(std::move(options))
    , m_powerUpDelay(powerUpDelay)
{
    m_options.waitForPowerUp = true;
}

SimulatedBoard::~SimulatedBoard() = default;

bool SimulatedBoard::Start()
{
    m_target = MakeBoard();
    return m_target != nullptr;
}

std::string SimulatedBoard::CurrentLine() const
{
    return m_target != nullptr ? m_target->LoaderPath() : std::string();
}

std::shared_ptr<MemoryLine> SimulatedBoard::CurrentMemoryLine() const
{
    return m_target != nullptr ? m_target->InMemoryLine() : nullptr;
}

std::string SimulatedBoard::FreshLine()
{
    if (m_target == nullptr || m_target->Report().acknowledgements == 0)
        return {};
    std::unique_ptr<sim::SimTarget> fresh = MakeBoard();
    if (fresh == nullptr)
        return {};
    m_target = std::move(fresh);
    m_powerUpAt.reset();
    return m_target->LoaderPath();
}

void SimulatedBoard::ConnectWaiting()
{
    m_powerUpAt = std::chrono::steady_clock::now() + m_powerUpDelay;
}

void SimulatedBoard::Tick()
{
    if (!m_powerUpAt || std::chrono::steady_clock::now() < *m_powerUpAt)
        return;
    m_powerUpAt.reset();
    if (m_target != nullptr)
        m_target->PowerUp();
}

std::unique_ptr<sim::SimTarget> SimulatedBoard::MakeBoard()
{
    sim::SimOptions options = m_options;
    options.lineName = "sim" + std::to_string(++m_boards);
    auto target = std::make_unique<sim::SimTarget>(options);
    if (!target->Start())
        return nullptr;
    return target;
}
