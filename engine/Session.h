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
// Rounds: after a load has completed, Connect Target takes the next target and starts a new
// round; every action resets the fields it owns at its start, so any number of load and verify
// rounds run on one session.

#include "engine/HexFileCheck.h"
#include "engine/LoaderState.h"
#include "engine/Phase.h"
#include "engine/PortFailure.h"
#include "engine/SessionObserver.h"
#include "engine/SessionOutcome.h"
#include "engine/SessionStage.h"
#include "protocol/TargetLink.h"
#include "protocol/WireCatalogue.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

// What a front end shows, published by the session after every step. Safe to read from any thread.
struct SessionProgress {
    SessionStage stage = SessionStage::Idle; // what the running action does now
    Phase phase = Phase::Loading;
    std::string activity; // "Loading", "Reading", "Verifying", or empty before the first step
    float done = 0.0f; // records sent; characters read back; pairs verified
    float total = 1.0f;
    std::int32_t percent = 0; // 100 * done / total, truncated toward zero
    bool portReady = false;
    bool connected = false; // the handshake is done
    bool loadActive = false; // records are still due
    bool loadFinished = false; // the load of this round completed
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

    // The front end's wait hook; without one, waits last until the target answers.
    void SetWaitHook(WaitHook hook);
    // The erase waits this long at most for its reply, whatever the target sends meanwhile (the
    // protocol's limit by default); a front end with a reply time limit sets it.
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

    // Waits for the target's sync, acknowledges it and takes the ready byte. After a completed
    // load this starts a new round with the next target.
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
    // are deleted at the end. The target sends its image once per load: a repeated Verify gives the
    // verdict again without asking the target.
    VerifyOutcome Verify();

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

    void StartRound();
    void RemoveFiles();
    void ForgetTarget();
    void EnterPhase(Phase phase);
    void EnterStage(SessionStage stage);
    PortOutcome NotePortOutcome(PortOutcome outcome);
    bool KeepGoing() const;
    LoadOutcome EndLoad(LoadOutcome outcome);
    VerifyOutcome EndVerify(VerifyOutcome outcome);
    VerifyOutcome Verdict() const;
    void Publish();

    LoaderState m_state;
    SessionObserver* m_observer;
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
