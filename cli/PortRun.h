#pragma once
#include "cli/BoardLogFile.h"
#include "cli/LoadOptions.h"
#include "cli/MessageSink.h"
#include "cli/TraceFile.h"
#include "engine/BoardRecord.h"
#include "engine/Session.h"
#include "sim/SimTarget.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

// One port of a load: which port, and where its trace and its boards' records go.
struct PortJob {
    std::string portText; // COMn, a device path or a by-id name; a simulated target's name, sim1, ...
    bool simulated = false; // a built-in simulated target instead of a port
    std::string tracePath; // empty: no trace
    bool tellSkipped = true; // name the HEX file's skipped records (a gang names them once for all)
    BoardLogFile* log = nullptr; // --log, shared by the ports of a gang; null: none
};

struct PortResult {
    int status = 0; // ExitCode.h
    // How the port's load ended, in the words its run said it: "All right", "2errors",
    // "Loading is completed", "Erasing target fails, try again (why)", ...; with --repeat, the
    // boards passed and failed.
    std::string summary;
};

// Runs the session's actions for one target, from the HEX check to the verdict, and turns their
// outcomes into lines and an exit status; with --repeat, board after board on the port. A single
// load runs one on the main thread; a gang runs one per port, each on its own thread: nothing here
// is shared between runs but the Ctrl-C flag and the board log.
class PortRun {
public:
    // observer: progress of the running action (on this run's thread); may be null.
    PortRun(const LoadOptions& options, PortJob job, MessageSink& messages, SessionObserver* observer = nullptr);

    PortResult Run();
    // The session's last published progress; any thread.
    SessionProgress Progress() const { return m_session.Progress(); }
    // Boards so far; any thread.
    int Passed() const { return m_passed.load(); }
    int Failed() const { return m_failed.load(); }

private:
    using Clock = std::chrono::steady_clock;

    int ChooseFile();
    int OpenPort();
    // One board, from the wait for its power-up to its verdict.
    int RunBoard(int board);
    // A board that has powered up: erase, load and, with --verify, verify.
    int LoadBoard();
    // Board after board until Ctrl-C, --count, a port that went away or a changed HEX file.
    int RunBoards();
    int ConnectTarget(int board);
    int StartLoading();
    int Load();
    int Verify();
    // A wait that ended early: the port went away, or Ctrl-C.
    int Stopped(bool portLost, const char* what);
    // The target stayed silent for the reply time limit.
    int Silent(const char* what);
    int EraseFailed(const std::string& why, BoardOutcome outcome);
    // Why the connect time limit ran out, from what came on the line meanwhile.
    std::string NoTargetText() const;
    std::string EraseUnansweredText() const;
    // Closes the port and the trace, and says what must still be said after the steps: working
    // files left, a trace that is incomplete. Either turns a verdict or a success into a failure.
    int Finish(int status);
    // Says what failed; the text becomes the board's summary, its outcome the board's.
    int Fail(int status, const std::string& text, BoardOutcome outcome);
    // What went wrong after the verdict or success: said, and added to the summary.
    int FailAfter(int status, const std::string& text);
    // last: nothing follows on this board (a load without --verify, a verdict).
    void Succeed(std::string_view text, BoardOutcome outcome, bool last);
    // How the run ends, for a gang's status line; board after board, only the run's own end says it.
    void Conclude();
    // Appends the board's record to --log.
    void Record(int status);
    // The file on disk still holds what was read and checked at the start.
    bool HexFileUnchanged() const;
    std::string Tally() const;

    // Waits end on Ctrl-C, and where a limit is set, when it runs out. Once connected, the session
    // itself ends a wait when the target stays silent for --reply-timeout.
    void WaitWithLimit(std::optional<Clock::time_point> deadline);

    const LoadOptions& m_options;
    const PortJob m_job;
    MessageSink& m_messages;
    Session m_session;
    TraceFile m_trace;
    std::unique_ptr<sim::SimTarget> m_simulated;
    bool m_limitReached = false;
    std::string m_summary;
    BoardOutcome m_outcome = BoardOutcome::Passed; // of the board in hand
    bool m_boardCame = false; // the board in hand powered up and was connected
    std::string m_portName; // the port's /dev/serial/by-id name, for the records
    std::string m_hexSha256; // of the file as read and checked at the start
    bool m_logFailed = false;
    std::atomic<int> m_passed { 0 };
    std::atomic<int> m_failed { 0 };
    std::string m_lastFailure;
};
