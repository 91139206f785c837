/*
 * Pops each queued step before calling it, and only while the form reports no job running.
 */
#include "form/IdleSteps.h"

#include "form/FormLogic.h"

bool IdleSteps::RunNext(const FormLogic& form)
{
    if (form.Busy() || m_steps.empty())
        return false;
    const std::function<void()> step = std::move(m_steps.front());
    m_steps.pop_front();
    step();
    return !form.Busy() && !m_steps.empty();
}
