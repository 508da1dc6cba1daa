/*
 * Collects failed statuses and other messages as lines of rich text and shows them together in one
 * modal dialog. The lines wait in a list and reach the message label when the dialog is shown.
 * showIfErrors ends the dialog's life either way, by deletion at once or after closing, so it has
 * to be created with new.
 */
#include "widgets/errordialog.h"

#include "state/appdata.h"
#include "widgets/dialogbuttons.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVariant>

namespace Veltrane {

namespace {
constexpr int PermissionDenied = 9;
}

ErrorDialog::ErrorDialog(QSharedPointer<AppData> appData, QWidget *parent)
    : QDialog(parent), m_appData(std::move(appData))
{
    setObjectName(QStringLiteral("Veltrane__ErrorDialog"));
    setWindowTitle(QStringLiteral("Error"));

    m_header = new QLabel(this);
    m_header->setObjectName(QStringLiteral("header"));
    m_header->setTextFormat(Qt::RichText);
    m_header->setWordWrap(true);

    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("message"));
    m_message->setTextFormat(Qt::RichText);
    m_message->setWordWrap(true);

    m_close = new QPushButton(QStringLiteral("Close"), this);
    m_close->setObjectName(QStringLiteral("closeButton"));
    m_close->setProperty("style", QStringLiteral("primary"));

    auto *buttons = new QHBoxLayout;
    buttons->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    buttons->addWidget(m_close);

    auto *grid = new QGridLayout(this);
    grid->addWidget(m_header, 0, 0);
    grid->addWidget(m_message, 1, 0);
    grid->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), 2, 0);
    grid->addLayout(buttons, 3, 0);
    resize(320, 240);

    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    // Closing emits finished along with accepted or rejected, so deletion is asked for twice; Qt
    // deletes the object once.
    connect(this, &QDialog::accepted, this, &QObject::deleteLater);
    connect(this, &QDialog::rejected, this, &QObject::deleteLater);
    connect(this, &QDialog::finished, this, &QObject::deleteLater);
    // The window's acknowledgement, as a message box's OK.
    DialogButtons::enterPresses(this, m_close);
}

ErrorDialog::~ErrorDialog() = default;

QString ErrorDialog::failureHeader(const QString &action, Ending ending)
{
    switch (ending) {
    case Ending::OneError:
        return QStringLiteral("Failed to %1. The following error occurred: <br>").arg(action);
    case Ending::WithError:
        return QStringLiteral("Failed to %1 with error:<br>").arg(action);
    case Ending::Errors:
        break;
    }
    // Reached for Ending::Errors, the default: the action "save" gives "Failed to save. The
    // following errors occurred: <br>".
    return QStringLiteral("Failed to %1. The following errors occurred: <br>").arg(action);
}

ErrorDialog *ErrorDialog::forAction(QSharedPointer<AppData> appData, const QString &action,
                                    QWidget *parent, Ending ending)
{
    auto *dialog = new ErrorDialog(std::move(appData), parent);
    dialog->setWindowTitle(QStringLiteral("Error Occurred"));
    dialog->setMessage(failureHeader(action, ending));
    return dialog;
}

void ErrorDialog::setMessage(const QString &text)
{
    m_header->setText(text);
}

QString ErrorDialog::statusText(const Core::Status &status)
{
    // A Status tests true when it holds a failure.
    if (!status)
        return QString();
    // The status's own message comes first, so the fixed texts below serve only failures without
    // one.
    if (!status.message().isEmpty())
        return status.message();
    if (status == PermissionDenied)
        return QStringLiteral("Permission Denied!");
    return QStringLiteral("Unknown Error (%1)").arg(status.code());
}

void ErrorDialog::addStatus(const QString &prefix, const Core::Status &status)
{
    // The label reads rich text: unescaped, a "<" in the message could start a tag and swallow
    // what follows.
    if (status)
        m_lines.append(QStringLiteral("%1 %2").arg(prefix, statusText(status).toHtmlEscaped()));
}

void ErrorDialog::addMessage(const QString &text)
{
    // Taken as rich text as it stands, unlike a status's message.
    if (!text.isEmpty())
        m_lines.append(text);
}

bool ErrorDialog::hasErrors() const
{
    return !m_lines.isEmpty();
}

bool ErrorDialog::showIfErrors()
{
    if (!hasErrors()) {
        // No member may be touched from here on.
        delete this;
        return false;
    }
    // Set before exec, which makes a dialog without a modality of its own block the whole
    // application.
    setWindowModality(Qt::WindowModal);
    exec();
    return true;
}

void ErrorDialog::showEvent(QShowEvent *event)
{
    // Joined at show time, so that lines added up to then are included; rich text needs a tag for
    // the line break.
    m_message->setText(m_lines.join(QStringLiteral("<br/>")));
    QDialog::showEvent(event);
}

} // namespace Veltrane
