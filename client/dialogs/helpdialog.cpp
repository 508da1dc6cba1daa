/*
 * Builds a three-tab window and runs a firmware upload from it. The constructor has each tab
 * function create its widgets, then wires the buttons. Browse stores an image path and thereby
 * unlocks Update; Update locks the buttons, hands the path to a task on the global thread pool and
 * returns at once. The task reports back through signals, whose handlers fill the status text and
 * release the buttons. Two further handlers hang on the parent's window instead of this dialog, so
 * the outcome can still be told after the dialog has gone.
 */
#include "dialogs/helpdialog.h"

#include "dialogs/desktopservices.h"
#include "dialogs/formguard.h"
#include "dialogs/updatefirmwaretask.h"
#include "resources/clientversion.h"
#include "rpc/clientchannel.h"
#include "rpc/systemclientservice.h"
#include "state/appdata.h"
#include "widgets/commandreport.h"
#include "widgets/dialogbuttons.h"
#include "widgets/errordialog.h"
#include "widgets/unreadmark.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QThreadPool>
#include <QUrl>
#include <QVBoxLayout>

namespace Veltrane {

namespace System = Norvastile::Proto::System;

namespace {

// Holds markup, so contactTab() sets its label to Qt::RichText; the version labels, which show
// data, use plain text instead.
const char ContactText[] =
    "<p><b>Veltrane</b></p>"
    "<p>Support contact details will be given here.</p>";

QPushButton *primaryButton(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setProperty("style", QStringLiteral("primary"));
    return button;
}

} // namespace

HelpDialog::HelpDialog(QSharedPointer<AppData> appData, QWidget *parent)
    : QDialog(parent), m_appData(std::move(appData))
{
    setObjectName(QStringLiteral("Veltrane__HelpDialog"));
    setWindowTitle(QStringLiteral("Help"));
    qRegisterMetaType<QString>("QString");

    // The tab functions run before the connects below because they create m_browse and m_update;
    // connecting first would pass null pointers. Each tab is made without a parent and gets one
    // from addTab().
    m_tabs = new QTabWidget(this);
    m_tabs->addTab(contactTab(), QStringLiteral("Contact"));
    m_tabs->addTab(versionTab(), QStringLiteral("Version"));
    m_tabs->addTab(firmwareTab(), QStringLiteral("Firmware Update"));
    m_close = primaryButton(QStringLiteral("Close"), this);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(4);
    buttons->addStretch(1);
    buttons->addWidget(m_close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs, 1);
    layout->addLayout(buttons);
    resize(640, 480);

    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_browse, &QPushButton::clicked, this, &HelpDialog::browseForFirmwareImage);
    connect(m_update, &QPushButton::clicked, this, &HelpDialog::updateFirmware);
    // Nothing here is confirmed by Enter: not Browse, and never Update.
    DialogButtons::enterPresses(this, nullptr);
    closeWithSession(this, m_appData);
}

HelpDialog::~HelpDialog() = default;

QWidget *HelpDialog::contactTab()
{
    auto *tab = new QWidget;
    auto *logo = new QLabel(tab);
    logo->setObjectName(QStringLiteral("logo"));
    const QPixmap picture(QStringLiteral(":images/veltrane_logo.png"));
    logo->setPixmap(picture);
    // A picture that cannot be loaded gives a null pixmap. The label is then hidden, and the
    // contact text moves up into its place.
    logo->setVisible(!picture.isNull());
    auto *contact = new QLabel(QString::fromUtf8(ContactText), tab);
    contact->setObjectName(QStringLiteral("contact"));
    contact->setTextFormat(Qt::RichText);
    auto *layout = new QVBoxLayout(tab);
    layout->addWidget(logo, 0, Qt::AlignHCenter | Qt::AlignTop);
    layout->addWidget(contact, 0, Qt::AlignHCenter | Qt::AlignTop);
    layout->addStretch(1);
    return tab;
}

// Reads the controller's version once, while the dialog is being built. Nothing updates the label
// later, so a dialog kept open goes on showing what was read then.
QWidget *HelpDialog::versionTab()
{
    // A version nobody read shows as a dash, never as a default record.
    Version server;
    // A Core::Status tests true when it holds an error. Starting from one means that a missing
    // service ends in the same dash as a failed read, with no branch of its own.
    Core::Status read(ErrorNotFound, QStringLiteral("no system service"));
    if (const auto system =
            m_appData->getService<SystemClientService>(SystemClientService::serviceId()))
        read = system->getVersion(server);

    auto *tab = new QWidget;
    m_clientVersion = new QLabel(ClientVersion::text(), tab);
    m_serverVersion = new QLabel(read ? FormState::dash() : versionText(server), tab);
    markUnread(m_serverVersion, read);
    for (QLabel *value : {m_clientVersion, m_serverVersion}) {
        // The commit text comes from the controller, so it is shown as it is and not read as
        // markup.
        value->setTextFormat(Qt::PlainText);
        value->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    m_clientVersion->setObjectName(QStringLiteral("clientVersion"));
    m_serverVersion->setObjectName(QStringLiteral("serverVersion"));
    auto *grid = new QGridLayout(tab);
    grid->addWidget(new QLabel(QStringLiteral("<b>Client Version:</b>"), tab), 0, 0);
    grid->addWidget(m_clientVersion, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("<b>Server Version:</b>"), tab), 1, 0);
    grid->addWidget(m_serverVersion, 1, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(2, 1);
    return tab;
}

QWidget *HelpDialog::firmwareTab()
{
    auto *tab = new QWidget;
    m_image = new QLineEdit(tab);
    m_image->setObjectName(QStringLiteral("firmwareImage"));
    m_image->setReadOnly(true);
    m_browse = primaryButton(QStringLiteral("Browse"), tab);
    m_progress = new QProgressBar(tab);
    // Matches the percentage that onFirmwareProgress() passes on without scaling.
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_status = new QPlainTextEdit(tab);
    m_status->setObjectName(QStringLiteral("firmwareStatus"));
    m_status->setReadOnly(true);
    m_update = primaryButton(QStringLiteral("Update"), tab);
    // Stays off until browseForFirmwareImage() has a path to send.
    m_update->setEnabled(false);

    auto *grid = new QGridLayout(tab);
    grid->addWidget(new QLabel(QStringLiteral("Firmware Image:"), tab), 0, 0);
    grid->addWidget(m_image, 0, 1);
    grid->addWidget(m_browse, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Upload Progress:"), tab), 1, 0, 1, 3);
    grid->addWidget(m_progress, 2, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Status:"), tab), 3, 0, 1, 3);
    grid->addWidget(m_status, 4, 0, 1, 3);
    grid->addWidget(m_update, 5, 2);
    grid->setRowStretch(4, 1);
    return tab;
}

// Builds the suffix first and appends it to the numbers. Version 1.4.0 with commit abc, candidate
// VC_Beta and number 2 turns " BETA" into " BETA-2" and gives "1.4.0-abc BETA-2"; the same version
// as VC_Release gives "1.4.0-abc".
QString HelpDialog::versionText(const Version &version)
{
    QString suffix;
    switch (version.candidate()) {
    case VC_Development:
        suffix = QStringLiteral(" DEVELOPMENT");
        break;
    case VC_Alpha:
        suffix = QStringLiteral(" ALPHA");
        break;
    case VC_Beta:
        suffix = QStringLiteral(" BETA");
        break;
    case VC_ReleaseCandidate:
        suffix = QStringLiteral(" RC");
        break;
    default:
        break;
    }
    // Tested apart from the switch, so a candidate value without a case still shows its number:
    // number 7 then gives the suffix "-7".
    if (version.candidate() != VC_Release)
        suffix = QStringLiteral("%1-%2").arg(suffix).arg(version.candidatenumber());
    // One arg() call with five strings replaces the markers in a single pass, so a percent sign
    // followed by a digit in the commit text is not taken for a marker.
    return QStringLiteral("%1.%2.%3-%4%5")
        .arg(QString::number(version.imajor()), QString::number(version.iminor()),
             QString::number(version.ipatch()), QString::fromStdString(version.commit()), suffix);
}

QString HelpDialog::userManualPath()
{
    return QCoreApplication::applicationDirPath()
           + QStringLiteral("/vtn_antenna_acu_software_manual.pdf");
}

void HelpDialog::openUserManual()
{
    DesktopServices::openUrl(QUrl::fromLocalFile(userManualPath()));
}

// A cancelled file dialog returns an empty path, and the image chosen before is kept.
void HelpDialog::browseForFirmwareImage()
{
    const QString path = DesktopServices::openFileName(
        this, QStringLiteral("Firmware Image"),
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
        QStringLiteral("Firmware Image (*.img)"));
    if (!path.isEmpty()) {
        m_imagePath = path;
        m_image->setText(path);
    }
    // Goes by the stored path and not by this call's result: cancelling after an earlier choice
    // leaves Update usable, cancelling the first time leaves it off.
    m_update->setEnabled(!m_imagePath.isEmpty());
}

// Starts the upload and returns; the rest happens in the handlers connected here. The buttons are
// locked first, so a second click cannot start another task beside the first.
void HelpDialog::updateFirmware()
{
    if (m_imagePath.isEmpty())
        return;
    // onFirmwareFinished() and onFirmwareError() release these buttons again.
    // onFirmwareOutcomeUnknown() does not touch them.
    m_close->setEnabled(false);
    m_update->setEnabled(false);
    m_browse->setEnabled(false);
    // The status text then holds the messages of this run alone, not those of an earlier attempt.
    m_status->clear();

    auto *task = new UpdateFirmwareTask(m_appData, m_imagePath);
    // Emitted on a pool thread: these arrive queued.
    connect(task, &UpdateFirmwareTask::onProgress, this, &HelpDialog::onFirmwareProgress,
            Qt::QueuedConnection);
    connect(task, &UpdateFirmwareTask::finished, this, &HelpDialog::onFirmwareFinished);
    connect(task, &UpdateFirmwareTask::error, this, &HelpDialog::onFirmwareError);
    connect(task, &UpdateFirmwareTask::outcomeUnknown, this, &HelpDialog::onFirmwareOutcomeUnknown);
    // The task belongs to the session: when that ends, this window closes
    // and the task is cancelled; its failure is then told over the control
    // window. An outcome it could not learn is told there always: the link
    // that took the answer away closes this window soon after.
    QWidget *over = parentWidget() ? parentWidget()->window() : nullptr;
    // Taken now and copied into the handler below, because the message may have to name the
    // controller after the channel has changed or gone.
    const QString controller = m_appData->channel() ? m_appData->channel()->target() : QString();
    // The receiver is the parent's window, or the application when there is none, so this
    // connection survives the dialog. It captures no dialog pointer for that reason. The QPointer
    // turns null if the window is destroyed, and the cast gives both branches one type.
    connect(task, &UpdateFirmwareTask::outcomeUnknown, over ? static_cast<QObject *>(over) : qApp,
            [over = QPointer<QWidget>(over), controller](const QString &reason) {
                // Not a failure: nothing says the update failed.
                auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Firmware Update"),
                                            unknownOutcomeText(controller, reason), QMessageBox::Ok, over);
                box->setObjectName(QStringLiteral("firmwareOutcomeUnknown"));
                box->setTextFormat(Qt::PlainText);
                box->setWindowModality(Qt::NonModal);
                // The box is shown without waiting and no pointer to it is kept, so it has to
                // delete itself when closed.
                box->setAttribute(Qt::WA_DeleteOnClose);
                box->show();
            });
    // Captures the shared AppData by value, since the report may be made when the dialog and its
    // member are gone.
    connect(task, &UpdateFirmwareTask::error, over ? static_cast<QObject *>(over) : qApp,
            [appData = m_appData, over = QPointer<QWidget>(over),
             dialog = QPointer<HelpDialog>(this)](int code, const QString &msg) {
                // A visible dialog already gets the error in its status text through
                // onFirmwareError(). The report is for a dialog that is hidden or destroyed, so
                // the operator is told once and not twice.
                if (dialog && dialog->isVisible())
                    return;
                CommandReport report(appData, QStringLiteral("update the firmware"), over,
                                     CommandReport::Ending::WithError);
                report.add(QStringLiteral("Update Firmware -"), Core::Status(code, msg));
                report.finishWithoutWaiting();
            });
    // Comes after the connects: the task may begin on its pool thread at once, and a signal sent
    // before its connect would be lost.
    QThreadPool::globalInstance()->start(task, 0);
}

// The bar follows the DownloadFirmware state alone, while messages of every state are added to the
// text. A call with another state, 40 percent and a message leaves the bar where it is and appends
// one line.
void HelpDialog::onFirmwareProgress(int state, QString msg, int percentComplete)
{
    if (state == System::UpdateFirmwareReply::DownloadFirmware)
        m_progress->setValue(percentComplete); // outside 0..100: ignored
    if (!msg.isEmpty())
        m_status->appendPlainText(msg);
}

// Forgets the image as well as releasing the buttons, so another update needs a new choice in
// Browse.
void HelpDialog::onFirmwareFinished()
{
    m_close->setEnabled(true);
    m_imagePath.clear();
    m_image->clear();
    m_browse->setEnabled(true);
    m_update->setEnabled(false);
}

// Static, because the handler that shows the message box calls it without a dialog.
QString HelpDialog::unknownOutcomeText(const QString &controller, const QString &reason)
{
    return QStringLiteral("The firmware update of %1 ended after the whole image was sent (%2). Whether the "
                          "controller installs it is not known: check its version in Help after reconnecting.")
        .arg(controller, reason);
}

// Looks up the controller's name when the signal arrives, unlike the message box, which uses the
// name taken at the start. Without a channel the name is empty.
void HelpDialog::onFirmwareOutcomeUnknown(QString reason)
{
    m_status->appendPlainText(unknownOutcomeText(m_appData->channel() ? m_appData->channel()->target() : QString(),
                                                 reason));
}

// Unlike a finished update, a failed one keeps m_imagePath, so Update is enabled again and retries
// the same image without another Browse.
void HelpDialog::onFirmwareError(int code, QString msg)
{
    m_close->setEnabled(true);
    m_browse->setEnabled(true);
    m_update->setEnabled(true);
    m_status->appendPlainText(
        QStringLiteral("Error: %1").arg(ErrorDialog::statusText(Core::Status(code, msg))));
}

} // namespace Veltrane
