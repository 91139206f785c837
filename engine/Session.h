#pragma once
// One loader session: the user's actions, in the order and with the preconditions of the form's
// commands, over one LoaderState that the session owns. The window, the command line, the gang
// loader and the benchmark all drive a Session and only turn its outcomes into their own words.
//
// Every action blocks until it ends. Each wait on the target asks the wait hook at least every
// 100 ms, and the load and verify loops ask it between steps too, so a front end that runs an
// action on a worker thread can stop it from another thread (an atomic flag read by the hook).
// A stopped action ends in Cancelled and sets no flag that a completed one would set.
//
// Rounds: every board is a round of its own. Connect Target takes the next board and starts a new
// round whenever the link to the last one is no longer of use: its load completed, it sent its
// image, or it went away. A load that ends without "Loading is completed" ends the connection (the
// board was left half loaded, or its state is unknown), except an erase the target refused: it
// answered, and Start Loading may try again. The target sends its image once per power-up: after
// the read-back it takes nothing more, and a new Verify needs a new connection.
//
// The reply time limit: once a target is connected, an action that waits on it ends when the
// target stays silent that long (SetReplyTimeout), whatever front end drives the session.

#include "engine/HexFileCheck.h"
#include "engine/LoaderState.h"
#include "engine/Phase.h"
#include "engine/PortFailure.h"
#include "engine/RoundTimes.h"
#include "engine/SessionObserver.h"
#include "engine/SessionOutcome.h"
#include "engine/SessionStage.h"
#include "protocol/TargetLink.h"
#include "protocol/WireCatalogue.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

// What a front end shows, published by the session after every step. Safe to read from any thread.
struct SessionProgress {
    using Clock = std::chrono::steady_clock;

    SessionStage stage = SessionStage::Idle; // what the running action does now
    Clock::time_point stageSince {}; // when it began
    // The later of the running action's start and the target's last byte; the target counts as
    // silent from here. The epoch while nothing runs.
    Clock::time_point heardAt {};
    std::chrono::milliseconds replyTimeout { 0 }; // 0: no reply time limit
    Phase phase = Phase::Loading;
    std::string activity; // "Loading", "Reading", "Verifying", or empty before the first step
    float done = 0.0f; // records sent; characters read back; pairs verified
    float total = 1.0f;
    std::int32_t percent = 0; // 100 * done / total, truncated toward zero
    bool portReady = false;
    bool portLost = false; // the device went away while it was open
    bool connected = false; // the handshake is done, and the connection has not ended since
    bool loadActive = false; // records are still due
    bool loadFinished = false; // the load of this round completed
    float recordsLoaded = 0.0f; // the records the completed load sent; 0 before
    bool verifyDone = false;
    std::int32_t mismatches = 0;
    std::string verifyText; // "Reading now", "Verifying now", "All right", "<n>errors"; empty before
};


class Session {
public:
    explicit Session(SessionObserver* observer = nullptr);
    // Closes the port and deletes the working files of an unfinished round.
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The front end's wait hook; without one, waits last until the target answers (or the reply
    // time limit runs out).
    void SetWaitHook(WaitHook hook);
    // Once connected, Start Loading, the load and Verify end when the target stays silent this long
    // (0, the default: no limit). Their outcomes are then EraseNoReply and NoReply. The limit also
    // bounds the erase as a whole, whatever the target sends meanwhile (SetEraseTimeLimit).
    void SetReplyTimeout(std::chrono::milliseconds limit);
    // The last action ended because the target stayed silent for the reply time limit.
    bool ReplyTimedOut() const { return m_replyTimedOut; }
    // The erase waits this long at most for its reply, whatever the target sends meanwhile (the
    // protocol's limit by default, or the reply time limit once one is set).
    void SetEraseTimeLimit(std::chrono::milliseconds limit) { m_eraseLimits.time = limit; }
    // The folder where Start Loading creates the working files; empty (the default): the
    // process's current directory. Takes effect at the next Start Loading.
    void SetWorkingFolder(std::string folder) { m_state.workingFolder = std::move(folder); }

    // The initial update: resets the round and opens the port a port text names ("COMn" or a
    // device path) at 38400 8N1, closing the port that was open before. Ok sets portReady.
    PortOutcome SetUpPort(const std::string& portText = "COM1");
    // The same on the loader's end of a line inside the process: the simulated target of a
    // platform without pseudo-terminals. name stands for the port in what the session reports.
    PortOutcome SetUpLine(std::shared_ptr<MemoryLine> line, const std::string& name);
    // Re-Set COM: the port text as the user typed or picked it. Exactly " " is NoPortChosen; a
    // text of 4 or 5 characters names COMn by its digits; a text that begins with '/' is a device
    // path; any other text names COM1. portReady is cleared first and set again on Ok. A port other
    // than the one open before ends the round: its target must be connected anew.
    PortOutcome ResetCom(const std::string& portText);

    // Browse: opens the HEX file and checks that it loads as written. The earlier choice stays
    // when the new file cannot be opened or is refused.
    ChooseOutcome ChooseHexFile(const std::string& path);
    // The result of the last check of the HEX file (at choice and again at Start Loading).
    const HexCheckResult& HexCheck() const { return m_hexCheck; }
    // Board after board from one file: every load takes the text read and checked at the choice
    // instead of reading the file again.
    void HoldChosenText(bool hold) { m_holdChosenText = hold; }

    // Waits for the target's sync, acknowledges it and takes the ready byte. AlreadyConnected while
    // the link to the connected target is up and of use; otherwise a new round with the next board.
    ConnectOutcome ConnectTarget();
    // What the last ConnectTarget met on the line: the syncs it acknowledged in vain, when the
    // wait ended without a target.
    const ConnectSeen& LastConnectSeen() const { return m_connectSeen; }
    // Checks the file again, makes the working files, writes the expected image and erases the
    // target. Started lets RunLoad send the records. TargetRestarted ends the round's connection:
    // the target waits for a new Connect Target.
    StartOutcome StartLoading();
    // Sends every record and the end-of-load word. Completed sets loadFinished. Any other end
    // deletes the working files; the load then needs a new Start Loading.
    LoadOutcome RunLoad();
    // Reads the target's image back and compares it with the expected image; both working files
    // are deleted at the end. After a completed load the expected image is the load's; on a board
    // connected without a load (checking it), the HEX file's, read and checked again. The target
    // sends its image once per power-up: Verify on a target that has sent it is NotConnected.
    VerifyOutcome Verify();

    // The board in hand is done, whatever its link could still take (a refused erase keeps it up):
    // the next Connect Target waits for a new board.
    void ReleaseTarget() { ForgetTarget(); }

    // Closes the port and deletes the working files: the window closing, Ctrl-C.
    void Abandon();

    // A working file of this session could not be deleted (the folder refused); WorkingFileNames
    // names them.
    bool WorkingFilesLeft() const { return m_filesLeft; }
    struct WorkingFileNames {
        std::string expected;
        std::string readBack;
    };
    WorkingFileNames WorkingFiles() const { return { m_state.expectedFileName, m_state.readbackFileName }; }

    // The last published progress; any thread.
    SessionProgress Progress() const;
    // The current round's board; between actions.
    RoundTimes Times() const { return m_times; }

    // The port, for front ends that say more about it than the outcomes do. Between actions, or
    // from the thread that runs the action (a wait hook).
    // Why the last SetUpPort or ResetCom failed; empty (kind None) after one that succeeded.
    const PortFailure& LastPortFailure() const { return m_portFailure; }
    // The device the port has open, or tried last.
    const std::string& PortDevicePath() const;
    bool PortOpen() const;
    // What became of a USB adapter's latency when the port was opened.
    LatencyResult PortLatency() const;
    // When the target's last byte came in (the epoch of steady_clock before any).
    std::chrono::steady_clock::time_point LastReceiveTime() const;
    // Every byte on the line from now on, both ways.
    void SetPortTrace(PortTrace trace);
    // Where the port finds a USB adapter's settings ("/sys" by default); takes effect at the next open.
    void SetPortSysfsRoot(std::string root);

private:
    // Tests reach the state itself through this friend, defined in the tests alone.
    friend class SessionProbe;
    friend class StageScope;

    using Clock = std::chrono::steady_clock;

    void StartRound();
    void RemoveFiles();
    void ForgetTarget();
    // The target takes no further command: a new board needs Connect Target.
    void EndConnection();
    // The link to the connected target is up and of use: Connect Target refuses.
    bool LinkInUse() const;
    void EnterPhase(Phase phase);
    void EnterStage(SessionStage stage);
    // Counts the time of the stage that ends toward the round's times.
    void SwitchStage(SessionStage stage);
    // The wait hook every wait on the target asks: the front end's hook, then the reply time limit.
    bool KeepWaiting();
    PortOutcome NotePortOutcome(PortOutcome outcome);
    LoadOutcome EndLoad(LoadOutcome outcome);
    VerifyOutcome EndVerify(VerifyOutcome outcome);
    VerifyOutcome ReadAndCompare();
    VerifyOutcome Verdict() const;
    // Tells the observer how far the read-back got, when it ended in the call that moved on.
    void TellReadBackEnd();
    void Publish();

    LoaderState m_state;
    SessionObserver* m_observer;
    WaitHook m_frontHook;
    std::chrono::milliseconds m_replyTimeout { 0 };
    bool m_silenceBounded = false; // the running action is bound by the reply time limit
    bool m_replyTimedOut = false;
    Clock::time_point m_actionStart {};
    // heardAt of the progress, in the clock's ticks: written on the action's thread, read on any.
    std::atomic<Clock::rep> m_heardAt { 0 };
    bool m_imageSent = false; // the connected target has sent its image
    bool m_holdChosenText = false;
    float m_recordsLoaded = 0.0f;
    RoundTimes m_times;
    Clock::time_point m_stageStart {};
    ReplyLimits m_eraseLimits = kEraseReplyLimits;
    ConnectSeen m_connectSeen;
    HexCheckResult m_hexCheck;
    std::string m_verifyText;
    bool m_filesLeft = false;
    SessionStage m_stage = SessionStage::Idle;
    PortFailure m_portFailure;

    mutable std::mutex m_progressMutex;
    SessionProgress m_progress;
};
