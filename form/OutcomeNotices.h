#pragma once
// Which box, with which words, tells the user how a session action ended. Outcomes that the form
// shows in its fields instead (or not at all) give no notice.

#include "engine/SessionOutcome.h"
#include "form/FormView.h"

#include <optional>
#include <string>

struct Notice {
    BoxKind kind = BoxKind::Application;
    std::string text;

    bool operator==(const Notice&) const = default;
};

// The initial update's port messages.
std::optional<Notice> InitialPortNotice(PortOutcome outcome);
// Re-Set COM's messages.
std::optional<Notice> ResetComNotice(PortOutcome outcome);
std::optional<Notice> ConnectNotice(ConnectOutcome outcome);
// hexProblem: where and why the file was refused, for HexRefused.
std::optional<Notice> StartNotice(StartOutcome outcome, const std::string& hexProblem);
std::optional<Notice> LoadNotice(LoadOutcome outcome);
std::optional<Notice> VerifyNotice(VerifyOutcome outcome);
