#include "form/OutcomeNotices.h"

#include "engine/Texts.h"
#include "form/FormTexts.h"

namespace {

Notice AppBox(std::string_view text)
{
    return { BoxKind::Application, std::string(text) };
}

Notice ViewBox(std::string_view text)
{
    return { BoxKind::View, std::string(text) };
}

} // namespace

std::optional<Notice> InitialPortNotice(PortOutcome outcome)
{
    switch (outcome) {
    case PortOutcome::Ok: return std::nullopt;
    case PortOutcome::OpenFailed: return AppBox(texts::kCannotOpenCom);
    case PortOutcome::SetupFailed: return AppBox(texts::kCannotSetUpCom);
    case PortOutcome::NoPortChosen: return AppBox(texts::kSelectPort);
    }
    return std::nullopt;
}

std::optional<Notice> ResetComNotice(PortOutcome outcome)
{
    switch (outcome) {
    case PortOutcome::Ok: return std::nullopt;
    case PortOutcome::OpenFailed: return AppBox(texts::kCannotOpenComPort);
    case PortOutcome::SetupFailed: return AppBox(texts::kCannotSetUpComPort);
    case PortOutcome::NoPortChosen: return AppBox(texts::kSelectPort);
    }
    return std::nullopt;
}

std::optional<Notice> ConnectNotice(ConnectOutcome outcome)
{
    switch (outcome) {
    case ConnectOutcome::Connected: return ViewBox(texts::kTargetConnected);
    case ConnectOutcome::PortNotReady: return AppBox(texts::kPortNotSetUp);
    case ConnectOutcome::AlreadyConnected: return AppBox(texts::kAlreadyConnected);
    case ConnectOutcome::AcknowledgementFailed: return AppBox(texts::kAcknowledgementFails);
    case ConnectOutcome::Cancelled: return std::nullopt; // the form still says "Not connected"
    case ConnectOutcome::PortLost: return AppBox(formtexts::kPortGone);
    }
    return std::nullopt;
}

std::optional<Notice> StartNotice(StartOutcome outcome, const std::string& hexProblem)
{
    switch (outcome) {
    case StartOutcome::Started: return std::nullopt;
    case StartOutcome::NotConnected: return AppBox(texts::kNotConnectedYet);
    case StartOutcome::NoHexFile: return AppBox(texts::kHexNotOpened);
    case StartOutcome::LoadDone: return AppBox(texts::kLoadingDone);
    case StartOutcome::HexRefused: return Notice { BoxKind::Application, hexProblem };
    case StartOutcome::TmpFileFailed: return AppBox(texts::kTmpFileFails);
    case StartOutcome::ImageFailed: return AppBox(formtexts::kImageFails);
    // A stopped erase is a failed erase: the target may be half erased, and Start Loading repeats it.
    case StartOutcome::EraseRefused:
    case StartOutcome::EraseNoReply:
    case StartOutcome::Cancelled: return ViewBox(texts::kEraseFails);
    case StartOutcome::PortLost: return AppBox(formtexts::kPortGone);
    case StartOutcome::TargetRestarted: return AppBox(texts::kTargetRestarted);
    }
    return std::nullopt;
}

std::optional<Notice> LoadNotice(LoadOutcome outcome)
{
    switch (outcome) {
    case LoadOutcome::Completed: return ViewBox(texts::kLoadingCompleted);
    case LoadOutcome::NotStarted: return std::nullopt; // the load runs only after a Start Loading that started
    case LoadOutcome::Cancelled: return AppBox(formtexts::kLoadCancelled);
    case LoadOutcome::PortLost: return AppBox(formtexts::kPortGone);
    case LoadOutcome::HexReadFailed: return AppBox(formtexts::kHexReadFails);
    case LoadOutcome::ImageWriteFailed: return AppBox(formtexts::kImageFails);
    }
    return std::nullopt;
}

std::optional<Notice> VerifyNotice(VerifyOutcome outcome)
{
    switch (outcome) {
    case VerifyOutcome::AllRight:
    case VerifyOutcome::Differences: return std::nullopt; // the Status field gives the verdict
    case VerifyOutcome::NoHexFile: return AppBox(texts::kHexNotOpened);
    case VerifyOutcome::LoadNotCompleted: return AppBox(texts::kLoadNotCompleted);
    case VerifyOutcome::NoImages: return std::nullopt; // said in the Status field
    case VerifyOutcome::ImageFailed: return AppBox(formtexts::kImageFails);
    case VerifyOutcome::Cancelled: return AppBox(formtexts::kVerifyCancelled);
    case VerifyOutcome::PortLost: return AppBox(formtexts::kPortGone);
    }
    return std::nullopt;
}
