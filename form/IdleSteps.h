#pragma once
// Steps a window takes at its start, as its command line asks (a HEX file to choose, boards to
// run, a picture to take), one after another, each once the form is idle: a step that starts a
// job waits for that job's end. The window calls RunNext from its event loop, never from within
// the code that ended a job.

#include <deque>
#include <functional>

class FormLogic;

class IdleSteps {
public:
    void Add(std::function<void()> step) { m_steps.push_back(std::move(step)); }
    bool Empty() const { return m_steps.empty(); }

    // Takes the next step if the form is idle. True when another step can follow at once (the
    // step started no job); otherwise the window calls again when the form's job has ended.
    bool RunNext(const FormLogic& form);

private:
    std::deque<std::function<void()>> m_steps;
};
