// The five buttons of the form and Cancel. Each hands its session action to the worker and turns
// the outcome into the form's words once the action has ended.
#include "engine/HexFileCheck.h"
#include "engine/Texts.h"
#include "ui/FileChooser.h"
#include "ui/FormTexts.h"
#include "ui/TargetSupply.h"
#include "ui/TolvaneLoaderPCView.h"
#include "ui/UserNotice.h"
#include "ui_LoaderForm.h"

#include <QDir>
#include <QFileInfo>

namespace {

const FileQuestion kHexFileQuestion {
    QStringLiteral("Select the Hex file"),
    // Upper- and mixed-case names too: the dialog of some desktops matches patterns by case.
    QStringLiteral("Hex Files (*.Hex *.hex *.HEX)"),
};

} // namespace

void CTolvaneLoaderPCView::OnConnectTarget()
{
    const std::string freshLine = FreshTargetLine();
    if (!freshLine.empty()) {
        m_strPort = QString::fromStdString(freshLine);
        UpdateData(false);
    }
    RunAction(WaitStage::PowerUp, [this, freshLine]() -> ActionRunner::Report {
        if (!freshLine.empty()) {
            const PortOutcome port = m_session.ResetCom(freshLine);
            if (port != PortOutcome::Ok)
                return [this, port] { ReportResetCom(port); };
        }
        const ConnectOutcome outcome = m_session.ConnectTarget();
        return [this, outcome] { ReportConnect(outcome); };
    });
    if (m_supply != nullptr && Busy())
        m_supply->ConnectWaiting();
}

// A supplied target that has been connected before never announces itself again: the next round
// needs a fresh board, on a line of its own. Only when Connect Target would wait for a target on
// the supplied line.
std::string CTolvaneLoaderPCView::FreshTargetLine()
{
    if (m_supply == nullptr || Busy())
        return {};
    const SessionProgress progress = m_session.Progress();
    const bool refusedAsConnected = progress.connected && !progress.loadFinished;
    if (!progress.portReady || refusedAsConnected)
        return {};
    if (m_session.State().link.port.DevicePath() != m_supply->CurrentLine())
        return {};
    return m_supply->FreshLine();
}

void CTolvaneLoaderPCView::ReportConnect(ConnectOutcome outcome)
{
    if (outcome == ConnectOutcome::Connected)
        m_notice.Beep();
    Show(ConnectNotice(outcome));
}

void CTolvaneLoaderPCView::OnStartLoading()
{
    const QString fileName = QFileInfo(m_hexPath).fileName();
    RunAction(WaitStage::Erase, [this, fileName]() -> ActionRunner::Report {
        const StartOutcome start = m_session.StartLoading();
        if (start != StartOutcome::Started) {
            const QString problem = start == StartOutcome::HexRefused
                ? QString::fromStdString(DescribeHexProblem(fileName.toStdString(), m_session.HexCheck()))
                : QString();
            return [this, start, problem] { Show(StartNotice(start, problem)); };
        }
        m_stage.store(WaitStage::Nothing);
        const LoadOutcome load = m_session.RunLoad();
        return [this, load] { ReportLoad(load); };
    });
}

void CTolvaneLoaderPCView::ReportLoad(LoadOutcome outcome)
{
    if (outcome == LoadOutcome::Completed)
        m_notice.Beep();
    Show(LoadNotice(outcome));
}

void CTolvaneLoaderPCView::OnBrowse()
{
    if (Busy())
        return;
    m_files.Ask(this, kHexFileQuestion, [this](const QString& path) { OnHexFileAnswer(path); });
}

void CTolvaneLoaderPCView::OnHexFileAnswer(const QString& path)
{
    if (Busy())
        return;
    if (path.isEmpty()) {
        // The field names the file in use, if there is one.
        m_strHexFile = m_hexPath;
        UpdateData(false);
        return;
    }
    const QString absolute = QFileInfo(path).absoluteFilePath();
    RunAction(WaitStage::Nothing, [this, absolute]() -> ActionRunner::Report {
        const ChooseOutcome outcome = m_session.ChooseHexFile(absolute.toStdString());
        const QString problem = outcome == ChooseOutcome::Opened
            ? QString()
            : QString::fromStdString(
                DescribeHexProblem(QFileInfo(absolute).fileName().toStdString(), m_session.HexCheck()));
        return [this, outcome, absolute, problem] { ReportChoice(outcome, absolute, problem); };
    });
}

void CTolvaneLoaderPCView::ReportChoice(ChooseOutcome outcome, const QString& path, const QString& problem)
{
    switch (outcome) {
    case ChooseOutcome::Opened:
        m_hexPath = path;
        // The working files are made next to the HEX file.
        QDir::setCurrent(QFileInfo(path).absolutePath());
        break;
    // Where and why the file cannot be read or would not load as written.
    case ChooseOutcome::CannotOpen:
    case ChooseOutcome::Refused: Show(Notice { BoxKind::Application, problem }); break;
    }
    m_strHexFile = m_hexPath;
    UpdateData(false);
}

void CTolvaneLoaderPCView::OnVerify()
{
    RunAction(WaitStage::Nothing, [this]() -> ActionRunner::Report {
        const VerifyOutcome outcome = m_session.Verify();
        return [this, outcome] { ReportVerify(outcome); };
    });
}

void CTolvaneLoaderPCView::ReportVerify(VerifyOutcome outcome)
{
    // A verification cut short took the images of its load along; the Status says so until the
    // next action.
    if (outcome == VerifyOutcome::NoImages) {
        m_strVerify = ToQString(texts::kNoImageToVerify);
        UpdateData(false);
    }
    Show(VerifyNotice(outcome));
}

void CTolvaneLoaderPCView::OnResetCom()
{
    if (Busy())
        return;
    UpdateData(true);
    const std::string portText = m_strPort.toStdString();
    RunAction(WaitStage::Nothing, [this, portText]() -> ActionRunner::Report {
        const PortOutcome outcome = m_session.ResetCom(portText);
        return [this, outcome] { ReportResetCom(outcome); };
    });
}

void CTolvaneLoaderPCView::ReportResetCom(PortOutcome outcome)
{
    if (outcome != PortOutcome::Ok && outcome != PortOutcome::NoPortChosen) {
        m_strPort = ToQString(texts::kNoPortText);
        UpdateData(false);
    }
    Show(ResetComNotice(outcome));
}

void CTolvaneLoaderPCView::OnCancel()
{
    m_runner.Cancel();
    m_form->cancelButton->setEnabled(false);
}
