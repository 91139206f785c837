/*
 * Runs one port's work from the HEX check to the verdict. ChooseFile and OpenPort come first; then
 * each board goes through ConnectTarget, StartLoading, Load and, with verify, Verify; Finish last
 * closes the port and the trace and reports working files left behind. Every step returns an exit
 * status, with kExitLoaded meaning go on, and a failing step stores its summary and board outcome
 * through Fail before it complains. Each wait on the session runs through a hook set by
 * WaitWithLimit that ends it on interruption or at a deadline. With repeat, RunBoards loops over
 * boards, logging each one and keeping a tally.
 */
#include "cli/PortRun.h"

#include "cli/ExitCode.h"
#include "cli/Interrupt.h"
#include "cli/LatencyNote.h"
#include "cli/PortAdvice.h"
#include "engine/HexFileCheck.h"
#include "engine/ReasonTexts.h"
#include "engine/Sha256.h"
#include "engine/Texts.h"
#include "serial/PortName.h"
#include "serial/PortText.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

std::chrono::steady_clock::duration Seconds(double seconds)
{
    // Converts fractional seconds into the clock's own duration, so 2.5 becomes 2500 ms in
    // steady_clock ticks.
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
}

std::string SilenceText(double seconds)
{
    return reasons::Silence(seconds);
}

// Outcomes after which no further board can go well on the port.
bool EndsTheBoards(BoardOutcome outcome)
{
    // A port that went away, a failed disk, a refused HEX file or an interruption ends the boards;
    // other failures, such as no reply, leave the port ready for the next board.
    return outcome == BoardOutcome::PortGone || outcome == BoardOutcome::DiskFailed
        || outcome == BoardOutcome::HexRefused || outcome == BoardOutcome::Interrupted;
}

std::string Times(std::uint32_t count)
{
    // Example: 1 gives "once", 2 "twice", 5 "5 times"; NoTargetText puts the sync count into its
    // text this way.
    if (count == 1)
        return "once";
    if (count == 2)
        return "twice";
    return std::to_string(count) + " times";
}

} // namespace

PortRun::PortRun(const LoadOptions& options, PortJob job, MessageSink& messages, SessionObserver* observer)
    : m_options(options)
    , m_job(std::move(job))
    , m_messages(messages)
    , m_session(observer)
{
    // Without a positive reply timeout, the session's reply timeout is left as it is;
    // duration_cast truncates to whole milliseconds, so 0.0015 s becomes 1 ms.
    if (m_options.replyTimeoutS > 0)
        m_session.SetReplyTimeout(std::chrono::duration_cast<std::chrono::milliseconds>(Seconds(m_options.replyTimeoutS)));
}

void PortRun::WaitWithLimit(std::optional<Clock::time_point> deadline)
{
    // Cleared on every call, so that a limit reached in an earlier wait is not read as this one's.
    m_limitReached = false;
    // The hook runs during each wait, and false ends the wait. An interruption is checked before
    // the deadline, so m_limitReached is set only when the time limit ended the wait, which
    // ConnectTarget uses to tell a silent target from a stop.
    m_session.SetWaitHook([this, deadline] {
        if (Interrupted())
            return false;
        if (deadline && Clock::now() >= *deadline) {
            m_limitReached = true;
            return false;
        }
        return true;
    });
}

int PortRun::Fail(int status, const std::string& text, BoardOutcome outcome)
{
    // The last thing that happened to the port: a failure after the load replaces its success.
    m_summary = text;
    m_outcome = outcome;
    // Concluded goes before Complain, as the sink expects the summary just before the line that
    // says it.
    Conclude();
    m_messages.Complain(text);
    return status;
}

void PortRun::Conclude()
{
    // With repeat the port ends with the tally, not with one board's summary, so no single board
    // concludes it.
    if (!m_options.repeat)
        m_messages.Concluded(m_summary);
}

void PortRun::Succeed(std::string_view text, BoardOutcome outcome, bool last)
{
    m_summary = text;
    m_outcome = outcome;
    // Each success overwrites the summary, so the text of the last step reached is what the port
    // reports.
    if (last)
        Conclude();
    m_messages.Say(text);
}

int PortRun::Stopped(bool portLost, const char* what)
{
    if (portLost) {
        return Fail(kExitTarget, "the port went away while " + std::string(what) + " (cable or USB adapter unplugged?)",
            BoardOutcome::PortGone);
    }
    // A stop with the port still there counts as an interruption only when the flag is set;
    // otherwise the wait was cancelled and the board is Cancelled.
    if (Interrupted())
        return Fail(kExitInterrupted, "interrupted", BoardOutcome::Interrupted);
    return Fail(kExitTarget, std::string("stopped while ") + what, BoardOutcome::Cancelled);
}

int PortRun::Silent(const char* what)
{
    return Fail(kExitTarget, SilenceText(m_options.replyTimeoutS) + " while " + what, BoardOutcome::NoReply);
}

int PortRun::EraseFailed(const std::string& why, BoardOutcome outcome)
{
    // The summary holds both parts on one line, while the messages give the erase failure and its
    // reason as two lines.
    m_summary = std::string(texts::kEraseFails) + "(" + why + ")";
    m_outcome = outcome;
    Conclude();
    m_messages.Complain(texts::kEraseFails);
    m_messages.Complain(why);
    return kExitTarget;
}

int PortRun::ChooseFile()
{
    // Board after board, every board gets the text read and checked here.
    m_session.HoldChosenText(m_options.repeat);
    switch (m_session.ChooseHexFile(m_options.hexPath)) {
    case ChooseOutcome::Opened:
        // The hash of the checked file is kept, so later boards can tell whether the file changed
        // on disk, and the log still has it when the session's check holds none.
        m_hexSha256 = m_session.HexCheck().fileSha256;
        if (m_job.tellSkipped && !m_session.HexCheck().skipped.empty())
            m_messages.Say(DescribeSkippedRecords(m_options.hexPath, m_session.HexCheck()));
        return kExitLoaded;
    case ChooseOutcome::Refused:
    case ChooseOutcome::CannotOpen:
        return Fail(kExitUsage, DescribeHexProblem(m_options.hexPath, m_session.HexCheck()), BoardOutcome::HexRefused);
    }
    return kExitUsage;
}

int PortRun::OpenPort()
{
    std::string portText = m_job.portText;
    if (m_job.simulated) {
        sim::SimOptions simulated;
        simulated.baud = 38400; // as fast as a real target on the line
        simulated.lineName = m_job.portText; // where the line is inside the process
        m_simulated = std::make_unique<sim::SimTarget>(simulated);
        if (!m_simulated->Start()) {
            return Fail(kExitPort, "cannot start the simulated target (no pseudo-terminal available)",
                BoardOutcome::PortFailed);
        }
        // From here on, the path given by the simulated target is opened in place of the job's
        // port text.
        portText = m_simulated->LoaderPath();
    }
    if (!m_options.sysfsRoot.empty())
        m_session.SetPortSysfsRoot(m_options.sysfsRoot);
    // Where there are no pseudo-terminals, the simulated target's line is inside the process.
    const std::shared_ptr<MemoryLine> inMemory = m_simulated ? m_simulated->InMemoryLine() : nullptr;
    const PortOutcome opened = inMemory ? m_session.SetUpLine(inMemory, portText) : m_session.SetUpPort(portText);
    if (opened != PortOutcome::Ok) {
        return Fail(kExitPort, PortAdvice(portText, m_session.LastPortFailure(), opened == PortOutcome::SetupFailed),
            BoardOutcome::PortFailed);
    }
    // The port name is looked up only when a log will record it, and never for a simulated target,
    // whose line is no port of the machine.
    if (m_job.log != nullptr && !m_job.simulated)
        m_portName = PortNameOf(m_session.PortDevicePath());
    // The latency note goes to standard error as a complaint and does not stop the load.
    if (const std::string note = LatencyAdvice(m_session.PortLatency(), m_session.PortDevicePath()); !note.empty())
        m_messages.Complain(note);
    if (!m_job.tracePath.empty()) {
        // A trace file that cannot be opened fails the run before any target is awaited.
        if (!m_trace.Open(m_job.tracePath))
            return Fail(kExitUsage, "cannot write the trace file " + m_job.tracePath, BoardOutcome::DiskFailed);
        m_session.SetPortTrace(m_trace.Sink());
    }
    return kExitLoaded;
}

int PortRun::ConnectTarget(int board)
{
    // Board 1 asks the user to power the target up; each later board is announced only as a wait
    // for the next board.
    if (m_job.simulated)
        m_messages.Say("Simulated target on " + m_session.PortDevicePath() + " is powering up");
    else if (board == 1)
        m_messages.Say("Power up the target now (waiting for its sync on " + m_job.portText + "; Ctrl-C to stop)");
    else
        m_messages.Say("Waiting for the next board on " + m_job.portText + " (Ctrl-C to stop)");
    std::optional<Clock::time_point> deadline;
    // A connect time limit of 0 leaves the deadline empty, so the wait ends only when the target
    // connects or the hook sees an interruption.
    if (m_options.connectTimeoutS > 0)
        deadline = Clock::now() + Seconds(m_options.connectTimeoutS);
    WaitWithLimit(deadline);
    switch (m_session.ConnectTarget()) {
    case ConnectOutcome::Connected:
        m_messages.Beep();
        m_messages.Say(texts::kTargetConnected);
        return kExitLoaded;
    case ConnectOutcome::AcknowledgementFailed:
        return Fail(kExitTarget, std::string(texts::kAcknowledgementFails), BoardOutcome::AcknowledgementFailed);
    case ConnectOutcome::PortLost: return Stopped(true, "waiting for the target's sync");
    case ConnectOutcome::Cancelled:
        // A cancelled connect with the limit reached and no interruption means that no target
        // answered in time; NoTargetText tells what was seen on the line.
        if (m_limitReached && !Interrupted())
            return Fail(kExitTarget, NoTargetText(), BoardOutcome::NoSync);
        return Stopped(false, "waiting for the target's sync");
    case ConnectOutcome::PortNotReady:
        return Fail(kExitPort, std::string(texts::kPortNotSetUp), BoardOutcome::PortFailed);
    case ConnectOutcome::AlreadyConnected:
        return Fail(kExitTarget, std::string(texts::kAlreadyConnected), BoardOutcome::NoSync);
    }
    return kExitTarget;
}

std::string PortRun::NoTargetText() const
{
    const ConnectSeen& seen = m_session.LastConnectSeen();
    // snprintf truncates any text longer than 319 characters rather than writing past the buffer.
    char text[320];
    // The text picks the case that says most: syncs but no acknowledgement, else only garbled
    // syncs, else nothing at all. Example: 2 syncs with a 10 s limit reads "sent its sync twice
    // within 10 s".
    if (seen.syncs > 0) {
        std::snprintf(text, sizeof text,
            "the target sent its sync %s within %g s but never answered the acknowledgement within %d ms: power it "
            "down and up again",
            Times(seen.syncs).c_str(), m_options.connectTimeoutS, wire::kReadyPollMs);
    } else if (seen.garbled > 0) {
        std::snprintf(text, sizeof text,
            "no whole sync from the target within %g s, only %u garbled ones: check the cable to %s and that nothing "
            "else talks on the line",
            m_options.connectTimeoutS, seen.garbled, m_job.portText.c_str());
    } else {
        std::snprintf(text, sizeof text, "no sync from the target within %g s: is it powered up and cabled to %s?",
            m_options.connectTimeoutS, m_job.portText.c_str());
    }
    return text;
}

std::string PortRun::EraseUnansweredText() const
{
    // Without a reply timeout of its own, the text gives the erase reply time limit of the wire
    // layer, in seconds.
    const double seconds = m_options.replyTimeoutS > 0
        ? m_options.replyTimeoutS
        : std::chrono::duration<double>(wire::kEraseReplyTimeLimit).count();
    return reasons::EraseUnanswered(seconds);
}

int PortRun::StartLoading()
{
    // An interruption that came after the connect stops the board here, before the session's
    // StartLoading is called.
    if (Interrupted())
        return Stopped(false, "preparing the load");
    WaitWithLimit(std::nullopt);
    switch (m_session.StartLoading()) {
    case StartOutcome::Started: return kExitLoaded;
    case StartOutcome::HexRefused:
        return Fail(kExitUsage, DescribeHexProblem(m_options.hexPath, m_session.HexCheck()), BoardOutcome::HexRefused);
    case StartOutcome::TmpFileFailed:
        return Fail(kExitWorkingFiles, std::string(texts::kTmpFileFails), BoardOutcome::DiskFailed);
    case StartOutcome::ImageFailed:
        return Fail(kExitWorkingFiles,
            "cannot read " + m_options.hexPath + " or write the working files in the current directory",
            BoardOutcome::DiskFailed);
    case StartOutcome::EraseRefused:
        return EraseFailed(std::string(reasons::kEraseWrongReply), BoardOutcome::EraseFailed);
    case StartOutcome::EraseNoReply: return EraseFailed(EraseUnansweredText(), BoardOutcome::EraseNoReply);
    case StartOutcome::TargetRestarted:
        return EraseFailed(std::string(texts::kTargetRestarted), BoardOutcome::TargetRestarted);
    case StartOutcome::Cancelled: return Stopped(false, "erasing the target");
    case StartOutcome::PortLost: return Stopped(true, "erasing the target");
    case StartOutcome::NotConnected:
        return Fail(kExitTarget, std::string(texts::kNotConnectedYet), BoardOutcome::NoSync);
    case StartOutcome::NoHexFile:
        return Fail(kExitUsage, std::string(texts::kHexNotOpened), BoardOutcome::HexRefused);
    case StartOutcome::LoadDone: return Fail(kExitTarget, std::string(texts::kLoadingDone), BoardOutcome::Cancelled);
    }
    return kExitTarget;
}

int PortRun::Load()
{
    WaitWithLimit(std::nullopt);
    switch (m_session.RunLoad()) {
    case LoadOutcome::Completed:
        m_messages.Beep();
        // With verify, last is false: the port is concluded by the verify verdict, not by the
        // load.
        Succeed(texts::kLoadingCompleted, BoardOutcome::Loaded, !m_options.verify);
        return kExitLoaded;
    case LoadOutcome::NoReply: return Silent("loading");
    case LoadOutcome::Cancelled: return Stopped(false, "loading");
    case LoadOutcome::PortLost: return Stopped(true, "loading");
    case LoadOutcome::HexReadFailed:
        return Fail(kExitUsage, "cannot read " + m_options.hexPath, BoardOutcome::HexRefused);
    case LoadOutcome::ImageWriteFailed:
        return Fail(
            kExitWorkingFiles, "cannot write the working files in the current directory", BoardOutcome::DiskFailed);
    case LoadOutcome::NotStarted: return Fail(kExitTarget, "the load did not start", BoardOutcome::Cancelled);
    }
    return kExitTarget;
}

int PortRun::Verify()
{
    WaitWithLimit(std::nullopt);
    switch (m_session.Verify()) {
    case VerifyOutcome::AllRight:
        Succeed(m_session.Progress().verifyText, BoardOutcome::Passed, true);
        return kExitLoaded;
    case VerifyOutcome::Differences:
        // Differences is a verdict and is said on standard output like a pass, but it returns
        // kExitVerifyFailed.
        Succeed(m_session.Progress().verifyText, BoardOutcome::Differences, true);
        return kExitVerifyFailed;
    case VerifyOutcome::NoReply: return Silent("reading the image back");
    case VerifyOutcome::Cancelled: return Stopped(false, "reading the image back");
    case VerifyOutcome::HexRefused:
        return Fail(kExitUsage, DescribeHexProblem(m_options.hexPath, m_session.HexCheck()), BoardOutcome::HexRefused);
    case VerifyOutcome::NotConnected:
        return Fail(kExitTarget, std::string(texts::kNotConnectedYet), BoardOutcome::NoSync);
    case VerifyOutcome::PortLost: return Stopped(true, "reading the image back");
    case VerifyOutcome::ImageFailed:
        return Fail(
            kExitWorkingFiles, "cannot write the working files in the current directory", BoardOutcome::DiskFailed);
    case VerifyOutcome::NoHexFile:
        return Fail(kExitUsage, std::string(texts::kHexNotOpened), BoardOutcome::HexRefused);
    case VerifyOutcome::NoImages:
        return Fail(kExitWorkingFiles, std::string(texts::kNoImageToVerify), BoardOutcome::DiskFailed);
    case VerifyOutcome::LoadNotCompleted:
        return Fail(kExitTarget, std::string(texts::kLoadNotCompleted), BoardOutcome::Cancelled);
    }
    return kExitTarget;
}

int PortRun::FailAfter(int status, const std::string& text)
{
    // Example: a summary A and a text B give "A; B", so a failure after the verdict is added to it
    // rather than replacing it.
    m_summary = m_summary.empty() ? text : m_summary + "; " + text;
    // Unlike Conclude, this tells the sink even with repeat.
    m_messages.Concluded(m_summary);
    m_messages.Complain(text);
    return status;
}

int PortRun::Finish(int status)
{
    // A clean-up failure replaces only a success or a verify verdict with its own status; an
    // earlier failure keeps its status.
    const bool verdictOrSuccess = status == kExitLoaded || status == kExitVerifyFailed;
    // The port is closed first: nothing is traced after the trace file is closed.
    m_session.Abandon();
    if (!m_trace.Close()) {
        const std::string text
            = "the trace file " + m_job.tracePath + " is incomplete: " + std::strerror(m_trace.LastErrno());
        status = FailAfter(verdictOrSuccess ? kExitUsage : status, text);
    }
    if (m_session.WorkingFilesLeft()) {
        const Session::WorkingFileNames names = m_session.WorkingFiles();
        const std::string text = "cannot delete the working files " + names.expected + " and " + names.readBack;
        status = FailAfter(verdictOrSuccess ? kExitWorkingFiles : status, text);
    }
    // A failed board log write makes the status at least as bad as kExitWorkingFiles.
    if (m_logFailed)
        status = WorstExit(status, kExitWorkingFiles);
    return status;
}

void PortRun::Record(int status)
{
    if (m_job.log == nullptr)
        return;
    BoardRecord record;
    record.time = std::chrono::system_clock::now();
    // A simulated target by the name the run gives it on screen; its line (a pseudo-terminal) is
    // no port of the machine.
    if (m_job.simulated)
        record.port = m_job.portText;
    else
        record.port = m_session.PortDevicePath().empty() ? m_job.portText : PortNameOfDevice(m_session.PortDevicePath());
    record.portName = m_portName;
    record.hexFile = std::filesystem::path(m_options.hexPath).filename().string();
    const HexCheckResult& check = m_session.HexCheck();
    // The session's hash is used when it has one; otherwise the hash kept by ChooseFile is used.
    record.hexSha256 = check.fileSha256.empty() ? m_hexSha256 : check.fileSha256;
    record.records = check.dataRecords;
    record.outcome = m_outcome;
    // Mismatches are counted only for a Differences verdict; every other outcome logs 0.
    record.differences = m_outcome == BoardOutcome::Differences ? m_session.Progress().mismatches : 0;
    record.exitCode = status;
    record.seconds = m_session.Times();
    if (!m_job.log->Write(record)) {
        m_logFailed = true;
        m_messages.Complain("cannot write to the board log " + m_job.log->Path() + ": " + m_job.log->LastError());
    }
}

int PortRun::RunBoard(int board)
{
    // Cleared so that the summary and the outcome describe this board alone; Passed holds until a
    // step sets something else.
    m_summary.clear();
    m_outcome = BoardOutcome::Passed;
    const int status = ConnectTarget(board);
    m_boardCame = status == kExitLoaded;
    return m_boardCame ? LoadBoard() : status;
}

int PortRun::LoadBoard()
{
    int status = StartLoading();
    // Each step runs only when the one before it returned kExitLoaded.
    if (status == kExitLoaded)
        status = Load();
    if (status == kExitLoaded && m_options.verify)
        status = Verify();
    return status;
}

std::string PortRun::Tally() const
{
    const int passed = m_passed.load();
    const int failed = m_failed.load();
    // Example: 3 passed and 1 failed give "4 boards: 3 passed, 1 failed"; a total of 1 says
    // "board".
    return std::to_string(passed + failed) + (passed + failed == 1 ? " board: " : " boards: ") + std::to_string(passed)
        + " passed, " + std::to_string(failed) + " failed";
}

bool PortRun::HexFileUnchanged() const
{
    std::vector<std::uint8_t> bytes;
    // A file that cannot be read counts as changed.
    return ReadHexFile(m_options.hexPath, bytes).ok && Sha256::HexOf(bytes) == m_hexSha256;
}

int PortRun::RunBoards()
{
    int worst = kExitLoaded;
    // A count of 0 loops until a board does not come or an outcome ends the boards; a count of 3
    // runs boards 1 to 3.
    for (int board = 1; m_options.count == 0 || board <= m_options.count; ++board) {
        if (board > 1) {
            // A board whose erase was refused kept its link up: the next board is a new one all the same.
            m_session.ReleaseTarget();
            // The next board of the built-in simulated target.
            if (m_simulated != nullptr)
                m_simulated->PowerUp();
        }
        m_summary.clear();
        m_outcome = BoardOutcome::Passed;
        int status = ConnectTarget(board);
        m_boardCame = status == kExitLoaded;
        // The first board is awaited as a single load awaits it; a later one may simply not come
        // (Ctrl-C, or the connect time limit, while no board is there).
        const bool waitEnded = m_outcome == BoardOutcome::NoSync || m_outcome == BoardOutcome::Interrupted;
        // A first board that never came is logged and counted as failed; a later one whose wait
        // ended by time limit or interruption ends the loop with no record.
        if (board > 1 && !m_boardCame && waitEnded)
            break;
        // The file is read again before each board that came, so no board is loaded from a file
        // other than the one checked.
        if (m_boardCame && !HexFileUnchanged()) {
            m_messages.Complain(m_options.hexPath
                + " changed on disk since it was checked: the run stops before the next board is loaded. Start "
                  "it again to load the new file.");
            m_lastFailure = "the HEX file changed";
            return WorstExit(worst, kExitUsage);
        }
        if (m_boardCame)
            status = LoadBoard();
        // Every board that reaches here is logged, including one that never connected.
        Record(status);
        worst = WorstExit(worst, status);
        const bool passed = status == kExitLoaded;
        (passed ? m_passed : m_failed).fetch_add(1);
        if (!passed)
            m_lastFailure = m_summary;
        m_messages.Say(
            "board " + std::to_string(board) + ": " + std::string(OutcomeWord(m_outcome)) + " (" + Tally() + ")");
        // Checked after the board's line, so the board that ends the loop is reported too.
        if (EndsTheBoards(m_outcome) || Interrupted())
            break;
    }
    return worst;
}

PortResult PortRun::Run()
{
    // The file is checked before the port is touched: a refused file never reaches the target.
    int status = ChooseFile();
    if (status == kExitLoaded)
        status = OpenPort();
    if (status != kExitLoaded) {
        // A run that failed before any board is still recorded once, with the file or port failure
        // as its outcome.
        Record(status);
        return { Finish(status), m_summary };
    }
    if (!m_options.repeat) {
        status = RunBoard(1);
        Record(status);
        return { Finish(status), m_summary };
    }
    status = RunBoards();
    // With repeat, the result carries the tally, plus the last failure's summary when there was
    // one, in place of one board's summary.
    std::string summary = Tally();
    if (!m_lastFailure.empty())
        summary += " (last failure: " + m_lastFailure + ")";
    status = Finish(status);
    return { status, summary };
}
