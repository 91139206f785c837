#pragma once
// Which box, with which words, tells the user how a session action ended. Outcomes that the form
// shows in its fields instead (or not at all) give no notice.

#include "engine/PortFailure.h"
#include "engine/SessionOutcome.h"
#include "form/FormView.h"

#include <optional>
#include <string>

struct Notice {
    BoxKind kind = BoxKind::Application;
    std::string text;

    bool operator==(const Notice&) const = default;
};

// What the session said beside an outcome, for the second line of a box.
struct OutcomeDetail {
    std::string hexProblem; // where and why the file was refused, for HexRefused
    bool replyTimedOut = false; // the target stayed silent for the reply time limit
    double replySeconds = 0; // that limit; it bounds the erase too (0: the protocol's limit does)
};

// "/dev/ttyUSB0: held by another program": the port tried and why it failed; empty when the port
// failure names neither.
std::string PortFailureLine(const PortFailure& failure);

// The initial update's port messages; a failure's port and reason on a line of their own.
std::optional<Notice> InitialPortNotice(PortOutcome outcome, const PortFailure& failure = {});
// Re-Set COM's messages, the same way.
std::optional<Notice> ResetComNotice(PortOutcome outcome, const PortFailure& failure = {});
std::optional<Notice> ConnectNotice(ConnectOutcome outcome);
// A failed erase says on a second line whether the target answered wrongly or not at all.
std::optional<Notice> StartNotice(StartOutcome outcome, const OutcomeDetail& detail = {});
std::optional<Notice> LoadNotice(LoadOutcome outcome, const OutcomeDetail& detail = {});
std::optional<Notice> VerifyNotice(VerifyOutcome outcome, const OutcomeDetail& detail = {});
