#pragma once
// A window for the form's logic without any toolkit: it records what the form shows, answers the
// file dialog from a script, and runs each job on a real worker thread. The test's thread plays
// the window's thread: Settle() delivers the timer's ticks and the job's completion, as an event
// loop would, and fails instead of hanging.

#include "form/FormLogic.h"
#include "form/FormView.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// One thing the window would have shown or sounded.
struct Shown {
    enum class What { ApplicationBox, ViewBox, Beep };
    What what;
    std::string text;

    bool operator==(const Shown&) const = default;
};

inline Shown AppBox(std::string_view text)
{
    return { Shown::What::ApplicationBox, std::string(text) };
}
inline Shown ViewBox(std::string_view text)
{
    return { Shown::What::ViewBox, std::string(text) };
}
inline Shown Beeped()
{
    return { Shown::What::Beep, {} };
}

inline void PrintTo(const Shown& shown, std::ostream* out)
{
    const char* what = shown.what == Shown::What::ApplicationBox ? "application box"
        : shown.what == Shown::What::ViewBox                     ? "view box"
                                                                 : "beep";
    *out << what << " \"" << shown.text << '"';
}

// Bounds for waits on the worker and the simulated target; only reached when a test fails.
inline constexpr std::chrono::seconds kSettleBound { 20 };

class FakeView : public FormView {
public:
    ~FakeView() override { DropJob(); }

    void SetField(FormField field, const std::string& text) override
    {
        fields[field] = text;
        ++writes[field];
    }
    std::string PortText() const override { return Field(FormField::Port); }
    void SetProgressBar(int percent) override { progressBar = percent; }
    void ShowBox(BoxKind kind, const std::string& text) override
    {
        shown.push_back({ kind == BoxKind::Application ? Shown::What::ApplicationBox : Shown::What::ViewBox, text });
    }
    void Beep() override { shown.push_back(Beeped()); }
    void AskToConfirm(const std::string& text, std::function<void(bool)> answer) override
    {
        questions.push_back(text);
        pendingAnswer = std::move(answer);
    }
    void ShowBusy(bool isBusy) override
    {
        busy = isBusy;
        cancelEnabled = isBusy;
    }
    void DisableCancel() override { cancelEnabled = false; }
    void AskForFile(const FileQuestion& question, FileAnswer answer) override
    {
        asked.push_back(question);
        answer(nextAnswer);
    }
    void StartTimer(int periodMs) override { timerPeriod = std::chrono::milliseconds(periodMs); }
    void StopTimer() override { timerPeriod.reset(); }
    void RunJob(std::unique_ptr<FormJob> job) override
    {
        DropJob();
        m_job = std::move(job);
        m_ran = false;
        m_worker = std::thread([this] {
            m_job->Run();
            const std::lock_guard lock(m_mutex);
            m_ran = true;
            m_ranChanged.notify_all();
        });
    }
    void CloseWindow() override { closed = true; }
    void ShowVerdict(Verdict shown, const std::string& text) override
    {
        verdict = shown;
        verdictText = text;
    }
    void SetPortChoices(const std::vector<PortChoice>& choices) override { portChoices = choices; }
    void ShowNextBoard(bool on) override { nextBoard = on; }
    void ShowReplyTimeout(int seconds) override { replySeconds = seconds; }
    void AppendLogLine(const std::string& line) override { logLines.push_back(line); }
    void ShowLogPane(bool shown) override { logShown = shown; }
    void OpenFolder(const std::string& folder) override { openedFolder = folder; }

    // The window's thread: ticks and the completion of the running job, until it has completed
    // (true) or the bound has passed (false).
    bool Settle(std::chrono::milliseconds bound = kSettleBound)
    {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        auto nextTick = std::chrono::steady_clock::now() + timerPeriod.value_or(std::chrono::milliseconds(0));
        while (m_job != nullptr) {
            const bool ran = WaitForRun(std::min(deadline, nextTick));
            if (ran) {
                m_worker.join();
                std::unique_ptr<FormJob> job = std::move(m_job);
                job->Complete();
                return true;
            }
            const auto now = std::chrono::steady_clock::now();
            if (now >= deadline)
                return false;
            if (timerPeriod && now >= nextTick) {
                form->OnTimer();
                nextTick = now + *timerPeriod;
            }
        }
        return true;
    }

    // Ticks for a while with the job still running: what the window shows meanwhile. False when the
    // job ended first (its completion then waits for Settle).
    bool TickUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = kSettleBound)
    {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        while (!done()) {
            if (std::chrono::steady_clock::now() >= deadline || !timerPeriod)
                return false;
            WaitForRun(std::chrono::steady_clock::now() + *timerPeriod);
            form->OnTimer();
        }
        return true;
    }

    // What was shown since the last call.
    std::vector<Shown> Take()
    {
        std::vector<Shown> taken;
        taken.swap(shown);
        return taken;
    }

    std::string Field(FormField field) const
    {
        const auto found = fields.find(field);
        return found != fields.end() ? found->second : std::string();
    }

    // A view going away with a job running: the form stops it, the view waits and drops it.
    void DropJob()
    {
        if (m_worker.joinable())
            m_worker.join();
        m_job.reset();
    }

    FormLogic* form = nullptr;
    std::map<FormField, std::string> fields;
    std::map<FormField, int> writes;
    int progressBar = -1;
    std::vector<Shown> shown;
    std::vector<std::string> questions; // asked to confirm
    std::function<void(bool)> pendingAnswer; // the user has not answered yet
    bool busy = false;
    bool cancelEnabled = false;
    std::vector<FileQuestion> asked;
    std::string nextAnswer; // empty: the user cancels
    std::optional<std::chrono::milliseconds> timerPeriod;
    bool closed = false;
    Verdict verdict = Verdict::None;
    std::string verdictText;
    std::vector<PortChoice> portChoices;
    std::optional<bool> nextBoard;
    int replySeconds = 0;
    std::vector<std::string> logLines;
    std::optional<bool> logShown;
    std::string openedFolder;

private:
    bool WaitForRun(std::chrono::steady_clock::time_point until)
    {
        std::unique_lock lock(m_mutex);
        return m_ranChanged.wait_until(lock, until, [this] { return m_ran; });
    }

    std::unique_ptr<FormJob> m_job;
    std::thread m_worker;
    std::mutex m_mutex;
    std::condition_variable m_ranChanged;
    bool m_ran = false;
};

// A form on a fake window. Going away, it stops a running job as a window does.
struct FormDesk {
    FormDesk() { view.form = &form; }
    ~FormDesk()
    {
        form.Shutdown();
        view.DropJob();
    }
    FormDesk(const FormDesk&) = delete;
    FormDesk& operator=(const FormDesk&) = delete;

    FakeView view;
    FormLogic form { view };
};
