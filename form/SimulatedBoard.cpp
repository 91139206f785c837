/*
 * Creates the simulated target on Start and powers it up from Tick once per power-up wait, after
 * powerUpDelay has passed since the wait began. CurrentLine and CurrentMemoryLine give empty
 * results until Start succeeds.
 */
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
    sim::SimOptions options = m_options;
    options.lineName = kLineName;
    auto target = std::make_unique<sim::SimTarget>(options);
    // A failed start leaves any earlier target in place.
    if (!target->Start())
        return false;
    m_target = std::move(target);
    return true;
}

std::string SimulatedBoard::CurrentLine() const
{
    return m_target != nullptr ? m_target->LoaderPath() : std::string();
}

std::shared_ptr<MemoryLine> SimulatedBoard::CurrentMemoryLine() const
{
    return m_target != nullptr ? m_target->InMemoryLine() : nullptr;
}

void SimulatedBoard::Tick(const SessionProgress& progress)
{
    if (m_target == nullptr || progress.stage != SessionStage::WaitingForPowerUp)
        return;
    // A wait is known by its start time, so each wait powers the board up once.
    if (m_poweredFor == progress.stageSince)
        return;
    if (SessionProgress::Clock::now() - progress.stageSince < m_powerUpDelay)
        return;
    m_poweredFor = progress.stageSince;
    m_target->PowerUp();
}
