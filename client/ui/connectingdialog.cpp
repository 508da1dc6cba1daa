/*
 * Builds a small window with a message and a Cancel button that waits on the channel of the
 * AppData it is given. The channel's signals and the button all end in accept or reject, and
 * either one leads to the dialog's deletion, so a caller must not keep a plain pointer to it past
 * that point. The dialog listens to the channel but neither starts nor ends a connection.
 */
#include "ui/connectingdialog.h"

#include "rpc/clientchannel.h"
#include "state/appdata.h"
#include "ui/dialoglifetime.h"
#include "widgets/dialogbuttons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariant>

namespace Veltrane {

ConnectingDialog::ConnectingDialog(QSharedPointer<AppData> appData, QString text, QWidget *parent)
    : QDialog(parent), m_appData(std::move(appData))
{
    setWindowFlags((windowFlags() & ~Qt::WindowMaximizeButtonHint) | Qt::MSWindowsFixedSizeDialogHint);
    setObjectName(QStringLiteral("Veltrane__ConnectingDialog"));
    setWindowTitle(QStringLiteral("Connecting..."));
    resize(338, 109);

    // The text names an address the operator typed or a beacon announced.
    m_label = new QLabel(QStringLiteral("Connecting to ...."), this);
    m_label->setObjectName(QStringLiteral("label"));
    m_label->setAlignment(Qt::AlignCenter);
    // Set before the text goes in, so that any markup in it is shown as written and not rendered.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setText(text);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_cancel->setProperty("style", QStringLiteral("primary"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_label, 1);
    layout->addLayout(buttons);

    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    DialogButtons::enterPresses(this, nullptr);
    deleteWhenFinished(this);

    // Without AppData or a channel the dialog still opens, but then no channel signal ends it.
    if (const QSharedPointer<ClientChannel> channel = m_appData ? m_appData->channel() : nullptr) {
        connect(channel.data(), &ClientChannel::onConnected, this, &QDialog::accept);
        connect(channel.data(), &ClientChannel::onDisconnected, this, &QDialog::reject);
        // Finished once: a later change of the channel is not this dialog's.
        connect(this, &QDialog::finished, this, [this, channel = channel.data()] { channel->disconnect(this); });
    }
}

ConnectingDialog::~ConnectingDialog() = default;

} // namespace Veltrane
