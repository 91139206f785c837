/*
 * Turns each session outcome into an optional notice: a box kind with its text, and for some
 * outcomes a second line after a newline. Outcomes that return nullopt show no box. Port failures
 * add a line from PortFailureLine. Erase and silence failures add a reason passed through
 * Sentence, which capitalises it and ends it with a full stop. Each switch ends by returning
 * nullopt for a value outside the listed enumerators.
 */
#include "form/OutcomeNotices.h"

#include "engine/ReasonTexts.h"
#include "engine/Texts.h"
#include "form/FormTexts.h"
#include "protocol/WireCatalogue.h"
#include "serial/PortText.h"

#include <cctype>
#include <chrono>

namespace {

// ViewBox below differs only in the kind it sets.
Notice AppBox(std::string_view text)
{
    return { BoxKind::Application, std::string(text) };
}

Notice ViewBox(std::string_view text)
{
    return { BoxKind::View, std::string(text) };
}

// A reason as the second line of a box: a sentence of its own.
std::string Sentence(std::string_view reason)
{
    std::string text(reason);
    // Casting to unsigned char keeps a byte above 127 from reaching toupper as a negative value.
    // An empty reason yields just ".".
    if (!text.empty())
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return text + ".";
}

Notice WithLine(Notice notice, const std::string& line)
{
    // An empty line leaves the text as it is, with no trailing newline.
    if (!line.empty())
        notice.text += "\n" + line;
    return notice;
}

std::string_view PortReason(const PortFailure& failure)
{
    // Known kinds map to fixed form texts. Unsupported, Other and None fall through to the system
    // text, which may be empty.
    switch (failure.kind) {
    case PortError::Busy: return formtexts::kPortHeld;
    case PortError::NoSuchDevice: return formtexts::kPortMissing;
    case PortError::PermissionDenied: return formtexts::kPortNotPermitted;
    case PortError::NotATerminal: return formtexts::kPortNotSerial;
    case PortError::InvalidPort: return formtexts::kPortNamesNone;
    case PortError::Unsupported:
    case PortError::Other:
    case PortError::None: break;
    }
    return failure.systemText;
}

// Why the target did not answer, after the reply time limit or the read limit.
std::string Silence(const OutcomeDetail& detail, std::string_view during)
{
    // The during phrase goes before the full stop, so " while loading" ends the sentence.
    return Sentence(reasons::Silence(detail.replySeconds) + std::string(during));
}

Notice StoppedAnswering(const OutcomeDetail& detail, std::string_view during)
{
    return WithLine(AppBox(formtexts::kStoppedAnswering), Silence(detail, during));
}

} // namespace

std::string PortFailureLine(const PortFailure& failure)
{
    // Example: if PortNameOfDevice gives "/dev/ttyUSB0" and the failure is Busy, the result is
    // "/dev/ttyUSB0: " followed by the held-port text. With no port name only the reason is
    // returned, with no reason only the port, and with neither an empty string.
    const std::string_view reason = PortReason(failure);
    const std::string port = PortNameOfDevice(failure.portTried);
    if (port.empty())
        return std::string(reason);
    if (reason.empty())
        return port;
    return port + ": " + std::string(reason);
}

std::optional<Notice> InitialPortNotice(PortOutcome outcome, const PortFailure& failure)
{
    const std::string line = PortFailureLine(failure);
    switch (outcome) {
    case PortOutcome::Ok: return std::nullopt;
    case PortOutcome::OpenFailed: return WithLine(AppBox(texts::kCannotOpenCom), line);
    case PortOutcome::SetupFailed: return WithLine(AppBox(texts::kCannotSetUpCom), line);
    // No port was chosen, so there is no failure line to add.
    case PortOutcome::NoPortChosen: return AppBox(texts::kSelectPort);
    }
    return std::nullopt;
}

std::optional<Notice> ResetComNotice(PortOutcome outcome, const PortFailure& failure)
{
    const std::string line = PortFailureLine(failure);
    switch (outcome) {
    case PortOutcome::Ok: return std::nullopt;
    case PortOutcome::OpenFailed: return WithLine(AppBox(texts::kCannotOpenComPort), line);
    case PortOutcome::SetupFailed: return WithLine(AppBox(texts::kCannotSetUpComPort), line);
    case PortOutcome::NoPortChosen: return AppBox(texts::kSelectPort);
    }
    return std::nullopt;
}

std::optional<Notice> ConnectNotice(ConnectOutcome outcome)
{
    switch (outcome) {
    // Connected is the only outcome here shown in a view box.
    case ConnectOutcome::Connected: return ViewBox(texts::kTargetConnected);
    case ConnectOutcome::PortNotReady: return AppBox(texts::kPortNotSetUp);
    case ConnectOutcome::AlreadyConnected: return AppBox(texts::kAlreadyConnected);
    case ConnectOutcome::AcknowledgementFailed: return AppBox(texts::kAcknowledgementFails);
    case ConnectOutcome::Cancelled: return std::nullopt; // the form still says "Not connected"
    // Losing the port during connect uses the same text as the PortLost cases of the other
    // actions.
    case ConnectOutcome::PortLost: return AppBox(formtexts::kPortGone);
    }
    return std::nullopt;
}

std::optional<Notice> StartNotice(StartOutcome outcome, const OutcomeDetail& detail)
{
    // Shared by the three erase failures below, each adding its own reason line.
    const Notice eraseFails = ViewBox(texts::kEraseFails);
    switch (outcome) {
    case StartOutcome::Started: return std::nullopt;
    case StartOutcome::NotConnected: return AppBox(texts::kNotConnectedYet);
    case StartOutcome::NoHexFile: return AppBox(texts::kHexNotOpened);
    case StartOutcome::LoadDone: return AppBox(texts::kLoadingDone);
    // The box text is the check's own description of the refusal, with no second line.
    case StartOutcome::HexRefused: return AppBox(detail.hexProblem);
    case StartOutcome::TmpFileFailed: return AppBox(texts::kTmpFileFails);
    case StartOutcome::ImageFailed: return AppBox(formtexts::kImageFails);
    case StartOutcome::EraseRefused: return WithLine(eraseFails, Sentence(reasons::kEraseWrongReply));
    case StartOutcome::EraseNoReply: {
        // Zero means no limit came with the outcome, so the protocol's erase reply limit is shown
        // instead, converted to seconds.
        const double seconds = detail.replySeconds > 0
            ? detail.replySeconds
            : std::chrono::duration<double>(wire::kEraseReplyTimeLimit).count();
        return WithLine(eraseFails, Sentence(reasons::EraseUnanswered(seconds)));
    }
    // A stopped erase is a failed erase: the target may be half erased.
    case StartOutcome::Cancelled: return WithLine(eraseFails, Sentence(formtexts::kEraseStopped));
    case StartOutcome::PortLost: return AppBox(formtexts::kPortGone);
    case StartOutcome::TargetRestarted: return AppBox(texts::kTargetRestarted);
    }
    return std::nullopt;
}

std::optional<Notice> LoadNotice(LoadOutcome outcome, const OutcomeDetail& detail)
{
    switch (outcome) {
    case LoadOutcome::Completed: return ViewBox(texts::kLoadingCompleted);
    case LoadOutcome::NotStarted: return std::nullopt; // the load runs only after a Start Loading that started
    // The reason reads as the silence text plus " while loading", capitalised, with a full stop.
    case LoadOutcome::NoReply: return StoppedAnswering(detail, " while loading");
    case LoadOutcome::Cancelled: return AppBox(formtexts::kLoadCancelled);
    case LoadOutcome::PortLost: return AppBox(formtexts::kPortGone);
    case LoadOutcome::HexReadFailed: return AppBox(formtexts::kHexReadFails);
    case LoadOutcome::ImageWriteFailed: return AppBox(formtexts::kImageFails);
    }
    return std::nullopt;
}

std::optional<Notice> VerifyNotice(VerifyOutcome outcome, const OutcomeDetail& detail)
{
    switch (outcome) {
    case VerifyOutcome::AllRight:
    case VerifyOutcome::Differences: return std::nullopt; // the Status field gives the verdict
    case VerifyOutcome::NoHexFile: return AppBox(texts::kHexNotOpened);
    case VerifyOutcome::NotConnected: return AppBox(texts::kNotConnectedYet);
    case VerifyOutcome::LoadNotCompleted: return AppBox(texts::kLoadNotCompleted);
    case VerifyOutcome::NoImages: return std::nullopt; // said in the Status field
    case VerifyOutcome::HexRefused: return AppBox(detail.hexProblem);
    case VerifyOutcome::ImageFailed: return AppBox(formtexts::kImageFails);
    // Same shape as the load case, naming the read-back instead.
    case VerifyOutcome::NoReply: return StoppedAnswering(detail, " while reading the image back");
    case VerifyOutcome::Cancelled: return AppBox(formtexts::kVerifyCancelled);
    case VerifyOutcome::PortLost: return AppBox(formtexts::kPortGone);
    }
    return std::nullopt;
}
