// Which box, with which words, ends each session action: one row per outcome.
#include "engine/Texts.h"
#include "form/FormTexts.h"
#include "form/OutcomeNotices.h"

#include <gtest/gtest.h>

namespace {

std::optional<Notice> App(std::string_view text)
{
    return Notice { BoxKind::Application, std::string(text) };
}
std::optional<Notice> Form(std::string_view text)
{
    return Notice { BoxKind::View, std::string(text) };
}
constexpr std::nullopt_t kNone = std::nullopt;

template <typename Outcome> struct Row {
    Outcome outcome;
    std::optional<Notice> notice;
};

TEST(OutcomeNoticesTest, PortOutcomes)
{
    const Row<PortOutcome> initial[] = {
        { PortOutcome::Ok, kNone },
        { PortOutcome::OpenFailed, App(texts::kCannotOpenCom) },
        { PortOutcome::SetupFailed, App(texts::kCannotSetUpCom) },
    };
    for (const auto& row : initial)
        EXPECT_EQ(InitialPortNotice(row.outcome), row.notice) << static_cast<int>(row.outcome);
    const Row<PortOutcome> resetCom[] = {
        { PortOutcome::Ok, kNone },
        { PortOutcome::OpenFailed, App(texts::kCannotOpenComPort) },
        { PortOutcome::SetupFailed, App(texts::kCannotSetUpComPort) },
        { PortOutcome::NoPortChosen, App(texts::kSelectPort) },
    };
    for (const auto& row : resetCom)
        EXPECT_EQ(ResetComNotice(row.outcome), row.notice) << static_cast<int>(row.outcome);
}

TEST(OutcomeNoticesTest, ConnectAndStartOutcomes)
{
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
    const Row<StartOutcome> start[] = {
        { StartOutcome::Started, kNone },
        { StartOutcome::NotConnected, App(texts::kNotConnectedYet) },
        { StartOutcome::NoHexFile, App(texts::kHexNotOpened) },
        { StartOutcome::LoadDone, App(texts::kLoadingDone) },
        { StartOutcome::HexRefused, App("app.hex: line 2: bad checksum") },
        { StartOutcome::TmpFileFailed, App(texts::kTmpFileFails) },
        { StartOutcome::ImageFailed, App(formtexts::kImageFails) },
        { StartOutcome::EraseRefused, Form(texts::kEraseFails) },
        { StartOutcome::EraseNoReply, Form(texts::kEraseFails) },
        { StartOutcome::TargetRestarted, App(texts::kTargetRestarted) },
        { StartOutcome::Cancelled, Form(texts::kEraseFails) },
        { StartOutcome::PortLost, App(formtexts::kPortGone) },
    };
    for (const auto& row : start)
        EXPECT_EQ(StartNotice(row.outcome, "app.hex: line 2: bad checksum"), row.notice) << static_cast<int>(row.outcome);
}

TEST(OutcomeNoticesTest, LoadAndVerifyOutcomes)
{
    const Row<LoadOutcome> load[] = {
        { LoadOutcome::Completed, Form(texts::kLoadingCompleted) },
        { LoadOutcome::NotStarted, kNone },
        { LoadOutcome::Cancelled, App(formtexts::kLoadCancelled) },
        { LoadOutcome::PortLost, App(formtexts::kPortGone) },
        { LoadOutcome::HexReadFailed, App(formtexts::kHexReadFails) },
        { LoadOutcome::ImageWriteFailed, App(formtexts::kImageFails) },
    };
    for (const auto& row : load)
        EXPECT_EQ(LoadNotice(row.outcome), row.notice) << static_cast<int>(row.outcome);
    const Row<VerifyOutcome> verify[] = {
        { VerifyOutcome::AllRight, kNone },
        { VerifyOutcome::Differences, kNone },
        { VerifyOutcome::NoHexFile, App(texts::kHexNotOpened) },
        { VerifyOutcome::LoadNotCompleted, App(texts::kLoadNotCompleted) },
        { VerifyOutcome::NoImages, kNone },
        { VerifyOutcome::ImageFailed, App(formtexts::kImageFails) },
        { VerifyOutcome::Cancelled, App(formtexts::kVerifyCancelled) },
        { VerifyOutcome::PortLost, App(formtexts::kPortGone) },
    };
    for (const auto& row : verify)
        EXPECT_EQ(VerifyNotice(row.outcome), row.notice) << static_cast<int>(row.outcome);
}

} // namespace
