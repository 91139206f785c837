#pragma once
// The boards of a window's session: how many passed and failed, and each one's record in the
// board log. A board's record is noted as its actions end and written once the board is done: at
// its verdict, at a failure that ends its connection, or when the next board begins.

#include "engine/AppendFile.h"
#include "engine/BoardRecord.h"

#include <optional>
#include <string>
#include <vector>

class BoardBook {
public:
    // The log file; empty: none. Opened when the first record is written.
    void SetLog(std::string path);
    const std::string& LogPath() const { return m_logPath; }

    // The board in hand ended its last action so: noted, to be written when it is done. A later
    // note replaces it (a board whose erase was refused, then loaded).
    void Note(BoardRecord record, std::string reason);
    // The noted board is done: counted (passed when its exit status is 0) and written to the log.
    // The lines for the log pane: the board's, and a complaint when the log could not be written.
    // None when nothing was noted.
    [[nodiscard]] std::vector<std::string> Close();

    int Passed() const { return m_passed; }
    int Failed() const { return m_failed; }
    void ResetCounts();
    // "Passed: 3   Failed: 1".
    std::string CountsText() const;

private:
    struct Noted {
        BoardRecord record;
        std::string reason;
    };

    std::string m_logPath;
    AppendFile m_log;
    std::string m_host;
    std::optional<Noted> m_noted;
    int m_passed = 0;
    int m_failed = 0;
};

// The log pane's line for a board: "2024-05-17 08:09:10  /dev/ttyUSB0  passed  firmware.hex", the
// reason after a failure.
std::string PaneLine(const BoardRecord& record, const std::string& reason);
