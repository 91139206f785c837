// Which box, with which words, ends each session action: one row per outcome.
#include "engine/Texts.h"
#include "form/FormTexts.h"
#include "form/OutcomeNotices.h"

#include <gtest/gtest.h>

namespace {

// Builds the expected notice for an application-level box with the given text; it is wrapped in an
// optional so each row compares directly with what the notice functions return, where an empty
// optional means no box is shown.
std::optional<Notice> App(std::string_view text)
{
    return Notice { BoxKind::Application, std::string(text) };
}
// Same as App, but for a box of kind View, the kind that Connected, Completed and the erase
// failures below expect.
std::optional<Notice> Form(std::string_view text)
{
    return Notice { BoxKind::View, std::string(text) };
}
// Marks a row whose outcome shows no box at all.
constexpr std::nullopt_t kNone = std::nullopt;

// Pairs one outcome with the notice expected for it; the template lets every outcome enum share
// the same table shape.
template <typename Outcome> struct Row {
    Outcome outcome;
    std::optional<Notice> notice;
};

// Port outcomes are checked for two actions, opening the port at start-up and Re-Set COM, because
// each action words its failures differently.
TEST(OutcomeNoticesTest, PortOutcomes)
{
    // At start-up, Ok shows nothing and each failure uses the shorter COM texts.
    const Row<PortOutcome> initial[] = {
        { PortOutcome::Ok, kNone },
        { PortOutcome::OpenFailed, App(texts::kCannotOpenCom) },
        { PortOutcome::SetupFailed, App(texts::kCannotSetUpCom) },
    };
    // The outcome's integer value is streamed into the failure message, so a mismatch names the
    // row that broke.
    for (const auto& row : initial)
        EXPECT_EQ(InitialPortNotice(row.outcome), row.notice) << static_cast<int>(row.outcome);
    // Re-Set COM adds NoPortChosen, which answers with the request to select a port rather than a
    // failure text.
    const Row<PortOutcome> resetCom[] = {
        { PortOutcome::Ok, kNone },
        { PortOutcome::OpenFailed, App(texts::kCannotOpenComPort) },
        { PortOutcome::SetupFailed, App(texts::kCannotSetUpComPort) },
        { PortOutcome::NoPortChosen, App(texts::kSelectPort) },
    };
    for (const auto& row : resetCom)
        EXPECT_EQ(ResetComNotice(row.outcome), row.notice) << static_cast<int>(row.outcome);
}

// A port that failed names itself and the reason on a line of its own, under the system's text.
TEST(OutcomeNoticesTest, PortFailureAddsThePortTriedAndWhy)
{
    // Each row gives an error kind, the system's text for it and the second line expected. Only
    // Other repeats the system's text; every other kind replaces it with a fixed phrase.
    const struct {
        PortError kind;
        std::string systemText;
        std::string line;
    } rows[] = {
        { PortError::Busy, "Resource temporarily unavailable", "/dev/ttyUSB0: held by another program" },
        { PortError::NoSuchDevice, "No such file or directory", "/dev/ttyUSB0: no such device" },
        { PortError::PermissionDenied, "Permission denied", "/dev/ttyUSB0: " + std::string(formtexts::kPortNotPermitted) },
        { PortError::NotATerminal, "Inappropriate ioctl for device", "/dev/ttyUSB0: not a serial device" },
        { PortError::Other, "Input/output error", "/dev/ttyUSB0: Input/output error" },
    };
    for (const auto& row : rows) {
        // The same failure goes to both actions: the first line follows the action, and the second
        // line is identical for both.
        const PortFailure failure { "/dev/ttyUSB0", row.kind, row.systemText };
        EXPECT_EQ(ResetComNotice(PortOutcome::OpenFailed, failure),
            App(std::string(texts::kCannotOpenComPort) + "\n" + row.line));
        EXPECT_EQ(InitialPortNotice(PortOutcome::OpenFailed, failure),
            App(std::string(texts::kCannotOpenCom) + "\n" + row.line));
    }
    // With no port text there is no "port: " prefix, only the phrase.
    EXPECT_EQ(PortFailureLine({ "", PortError::InvalidPort, "" }), "names no port");
    // The Windows device namespace prefix is stripped from the name, and Busy keeps its fixed
    // phrase even though the system's text differs.
    EXPECT_EQ(PortFailureLine({ "\\\\.\\COM12", PortError::Busy, "Access is denied." }), "COM12: held by another program")
        << "a COM port by its name, without Windows' device namespace";
    // NoPortChosen ignores the failure passed with it and gives only the select-port text.
    EXPECT_EQ(ResetComNotice(PortOutcome::NoPortChosen, { "", PortError::None, "" }), App(texts::kSelectPort));
}

TEST(OutcomeNoticesTest, ConnectAndStartOutcomes)
{
    // Of the connect outcomes, only Connected shows a form-level box, and Cancelled shows none.
    const Row<ConnectOutcome> connect[] = {
        { ConnectOutcome::Connected, Form(texts::kTargetConnected) },
        { ConnectOutcome::PortNotReady, App(texts::kPortNotSetUp) },
        { ConnectOutcome::AlreadyConnected, App(texts::kAlreadyConnected) },
        { ConnectOutcome::AcknowledgementFailed, App(texts::kAcknowledgementFails) },
        { ConnectOutcome::Cancelled, kNone },
        { ConnectOutcome::PortLost, App(formtexts::kPortGone) },
    };
    for (const auto& row : connect)
        EXPECT_EQ(ConnectNotice(row.outcome), row.notice) << static_cast<int>(row.outcome);
    // HexRefused shows the first field verbatim as its whole text; the number 10 is what
    // EraseNoReply reports as "10 s".
    OutcomeDetail detail { "app.hex: line 2: bad checksum", false, 10 };
    // Held as std::string so the rows can append a second line with +.
    const std::string eraseFails(texts::kEraseFails);
    // Each erase failure shares the erase-fails first line and differs only in its second line;
    // Started shows nothing.
    const Row<StartOutcome> start[] = {
        { StartOutcome::Started, kNone },
        { StartOutcome::NotConnected, App(texts::kNotConnectedYet) },
        { StartOutcome::NoHexFile, App(texts::kHexNotOpened) },
        { StartOutcome::LoadDone, App(texts::kLoadingDone) },
        { StartOutcome::HexRefused, App("app.hex: line 2: bad checksum") },
        { StartOutcome::TmpFileFailed, App(texts::kTmpFileFails) },
        { StartOutcome::ImageFailed, App(formtexts::kImageFails) },
        // A failed erase says on its second line whether the target answered wrongly or not at all.
        { StartOutcome::EraseRefused,
            Form(eraseFails + "\nThe target answered the erase command with a wrong reply.") },
        { StartOutcome::EraseNoReply, Form(eraseFails + "\nThe target did not answer the erase command within 10 s.") },
        { StartOutcome::TargetRestarted, App(texts::kTargetRestarted) },
        { StartOutcome::Cancelled, Form(eraseFails + "\nThe erase was stopped before the target answered.") },
        { StartOutcome::PortLost, App(formtexts::kPortGone) },
    };
    for (const auto& row : start)
        EXPECT_EQ(StartNotice(row.outcome, detail), row.notice) << static_cast<int>(row.outcome);
}

TEST(OutcomeNoticesTest, LoadAndVerifyOutcomes)
{
    // Here 2.5 appears as "2.5 s" in both NoReply rows, and 10 above appears as "10 s", so the
    // number is printed without trailing zeros.
    const OutcomeDetail detail { "app.hex: line 2: bad checksum", true, 2.5 };
    const std::string stopped(formtexts::kStoppedAnswering);
    // Completed shows a form-level box and NotStarted shows none; NoReply names the phase, "while
    // loading".
    const Row<LoadOutcome> load[] = {
        { LoadOutcome::Completed, Form(texts::kLoadingCompleted) },
        { LoadOutcome::NotStarted, kNone },
        { LoadOutcome::NoReply, App(stopped + "\nThe target stayed silent for 2.5 s while loading.") },
        { LoadOutcome::Cancelled, App(formtexts::kLoadCancelled) },
        { LoadOutcome::PortLost, App(formtexts::kPortGone) },
        { LoadOutcome::HexReadFailed, App(formtexts::kHexReadFails) },
        { LoadOutcome::ImageWriteFailed, App(formtexts::kImageFails) },
    };
    for (const auto& row : load)
        EXPECT_EQ(LoadNotice(row.outcome, detail), row.notice) << static_cast<int>(row.outcome);
    // AllRight, Differences and NoImages give no box from VerifyNotice, and NoReply names its own
    // phase, "while reading the image back".
    const Row<VerifyOutcome> verify[] = {
        { VerifyOutcome::AllRight, kNone },
        { VerifyOutcome::Differences, kNone },
        { VerifyOutcome::NoHexFile, App(texts::kHexNotOpened) },
        { VerifyOutcome::NotConnected, App(texts::kNotConnectedYet) },
        { VerifyOutcome::LoadNotCompleted, App(texts::kLoadNotCompleted) },
        { VerifyOutcome::NoImages, kNone },
        { VerifyOutcome::HexRefused, App("app.hex: line 2: bad checksum") },
        { VerifyOutcome::ImageFailed, App(formtexts::kImageFails) },
        { VerifyOutcome::NoReply, App(stopped + "\nThe target stayed silent for 2.5 s while reading the image back.") },
        { VerifyOutcome::Cancelled, App(formtexts::kVerifyCancelled) },
        { VerifyOutcome::PortLost, App(formtexts::kPortGone) },
    };
    for (const auto& row : verify)
        EXPECT_EQ(VerifyNotice(row.outcome, detail), row.notice) << static_cast<int>(row.outcome);
}

} // namespace
