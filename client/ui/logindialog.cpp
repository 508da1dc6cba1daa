/*
 * Takes a user name and password and logs in over the channel. accept tries the log-in: a refusal
 * leaves the dialog open with an error line, while a success fetches the token, finishes the
 * dialog and then emits onSuccess. reject, reached from Cancel or from a dropped channel, finishes
 * the dialog first and disconnects afterwards. The logo gets the height the other rows leave over,
 * so it is fitted when the dialog is shown and again when the error line grows.
 */
#include "ui/logindialog.h"

#include "rpc/authclientservice.h"
#include "rpc/clientchannel.h"
#include "state/appdata.h"
#include "widgets/dialogbuttons.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <QVariant>

namespace Veltrane {

namespace {

const QString LogoPath = QStringLiteral(":/images/logo-veltrane-large.svg");
const QString InvalidText = QStringLiteral("<b>Error:</b> Username or password invalid!");

// Works on a copy of the given palette and changes three text roles, so the other colours stay the
// label's own. The placeholder red has alpha 128 of 255, about half as strong as the text.
QPalette errorPalette(QPalette palette)
{
    const QColor red(255, 0, 0, 255);
    const QColor redPlaceholder(255, 0, 0, 128);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::WindowText, red);
        palette.setColor(group, QPalette::Text, red);
        palette.setColor(group, QPalette::PlaceholderText, redPlaceholder);
    }
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(120, 120, 120, 255));
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(120, 120, 120, 255));
    palette.setColor(QPalette::Disabled, QPalette::PlaceholderText, QColor(0, 0, 0, 128));
    return palette;
}

// Gives labels and edits the same dynamic properties, by which a style sheet can select them.
template <class Widget>
Widget *formWidget(const QString &objectName, const QString &align, QWidget *parent)
{
    auto *widget = new Widget(parent);
    widget->setObjectName(objectName);
    widget->setProperty("align", align);
    widget->setProperty("control", QStringLiteral("form"));
    return widget;
}

} // namespace

LoginDialog::LoginDialog(QSharedPointer<AppData> appData, QWidget *parent)
    : QDialog(parent), m_appData(std::move(appData)), m_logo(LogoPath)
{
    setWindowFlags((windowFlags() & ~Qt::WindowMaximizeButtonHint) | Qt::MSWindowsFixedSizeDialogHint);
    setObjectName(QStringLiteral("Veltrane__LoginDialog"));
    setWindowTitle(QStringLiteral("Login"));
    resize(338, 215);

    m_logoLabel = new QLabel(this);
    m_logoLabel->setObjectName(QStringLiteral("logoLabel"));
    m_logoLabel->setAlignment(Qt::AlignCenter);
    // A label showing a pixmap otherwise takes the pixmap's size as its minimum, and the layout
    // could not shrink it to make room for the error line.
    m_logoLabel->setMinimumSize(1, 1);

    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("labelError"));
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setWordWrap(true);
    m_error->setPalette(errorPalette(m_error->palette()));

    auto *label = new QLabel(QStringLiteral("Please enter your user credentials."), this);
    label->setObjectName(QStringLiteral("label"));
    QFont font = label->font();
    font.setPointSize(12);
    label->setFont(font);

    auto *labelUsername = formWidget<QLabel>(QStringLiteral("labelUsername"), QStringLiteral("left"), this);
    labelUsername->setText(QStringLiteral("Username:"));
    m_username = formWidget<QLineEdit>(QStringLiteral("username"), QStringLiteral("right"), this);
    auto *labelPassword = formWidget<QLabel>(QStringLiteral("labelPassword"), QStringLiteral("left"), this);
    labelPassword->setText(QStringLiteral("Password:"));
    m_password = formWidget<QLineEdit>(QStringLiteral("password"), QStringLiteral("right"), this);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setPlaceholderText(QString());

    m_login = new QPushButton(QStringLiteral("Login"), this);
    m_login->setObjectName(QStringLiteral("loginButton"));
    m_login->setProperty("style", QStringLiteral("primary"));
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_cancel->setProperty("style", QStringLiteral("primary"));

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(6);
    grid->addWidget(labelUsername, 0, 0);
    grid->addWidget(m_username, 0, 1);
    grid->addWidget(labelPassword, 1, 0);
    grid->addWidget(m_password, 1, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_login);
    buttons->addWidget(m_cancel);

    auto *layout = new QVBoxLayout(this);
    // The stretch of 1 gives the logo the spare height, so it is the row that gives way when
    // another grows.
    layout->addWidget(m_logoLabel, 1);
    layout->addWidget(m_error);
    layout->addWidget(label);
    layout->addLayout(grid);
    layout->addStretch(0);
    layout->addLayout(buttons);

    connect(m_login, &QPushButton::clicked, this, &LoginDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &LoginDialog::reject);
    DialogButtons::enterPresses(this, m_login);
    if (const QSharedPointer<ClientChannel> channel = m_appData ? m_appData->channel() : nullptr) {
        // A dropped link closes the dialog the same way as Cancel.
        connect(channel.data(), &ClientChannel::onDisconnected, this, &LoginDialog::reject);
        // Finished once: a later change of the channel is not this dialog's.
        connect(this, &QDialog::finished, this, [this, channel = channel.data()] { channel->disconnect(this); });
    }
}

LoginDialog::~LoginDialog() = default;

void LoginDialog::accept()
{
    const QSharedPointer<AuthClientService> auth =
        m_appData ? m_appData->getService<AuthClientService>(AuthClientService::serviceId()) : nullptr;
    if (!auth) {
        // Without the service no log-in is possible. done is called directly, so unlike reject
        // this leaves the channel as it is.
        done(QDialog::Rejected);
        return;
    }
    // The result tests true on failure, so this branch is the refusal.
    if (auth->login(m_username->text(), m_password->text())) {
        m_error->setText(InvalidText);
        // Room for every line of the wrapped text; the logo gives way.
        m_error->setMinimumHeight(m_error->heightForWidth(m_error->width()));
        // Lays out now rather than at the next event, so that fitLogo reads the label's new size
        // and not the one from before the error appeared.
        layout()->activate();
        fitLogo();
        return;
    }
    // The first access token, before anything else calls the controller;
    // the service's refresh timer deals with a failure.
    (void)auth->refreshAccessToken();
    // Closed only after the token was fetched: slots on accepted run inside this call and may
    // already need it.
    done(QDialog::Accepted);
    emit onSuccess();
}

void LoginDialog::reject()
{
    // Finishing first cuts the channel's connection to this dialog, so the disconnect below does
    // not come back as a second reject.
    done(QDialog::Rejected);
    if (const QSharedPointer<ClientChannel> channel = m_appData ? m_appData->channel() : nullptr)
        channel->disconnectFromHost();
}

void LoginDialog::showEvent(QShowEvent *event)
{
    // Fitted on showing, because the label's size in the constructor is not yet the one the layout
    // gives it.
    QDialog::showEvent(event);
    fitLogo();
}

void LoginDialog::fitLogo()
{
    // Scales from the stored original each time, not from the pixmap on show, so repeated fitting
    // does not blur it. A logo that failed to load leaves the label empty.
    if (!m_logo.isNull())
        m_logoLabel->setPixmap(m_logo.scaled(m_logoLabel->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

} // namespace Veltrane
