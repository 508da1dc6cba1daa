/*
 * Collects one server name and adds it to the controller when the dialog is accepted. The Add
 * button accepts, which runs onAdd() first and only then the opener's own accepted handler; the
 * result waits in m_added for that handler to read. Cancel rejects and adds nothing.
 */
#include "settings/ntpaddserverdialog.h"

#include "dialogs/formguard.h"
#include "rpc/systemclientservice.h"
#include "state/appdata.h"
#include "widgets/dialogbuttons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace Veltrane {

NtpAddServerDialog::NtpAddServerDialog(QSharedPointer<AppData> appData, QWidget *parent)
    : QDialog(parent), m_appData(std::move(appData))
{
    // Deletion on close is deferred to the event loop, so the opener can still call added() in its
    // accepted handler although close() has run by then.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Add NTP Server"));

    auto *layout = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    auto *label = new QLabel(QStringLiteral("NTP Server:"), this);
    label->setProperty("control", "form");
    label->setProperty("align", "left");
    m_server = new QLineEdit(this);
    m_server->setProperty("control", "form");
    m_server->setProperty("align", "right");
    row->addWidget(label);
    row->addWidget(m_server, 1);
    layout->addLayout(row);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    buttons->addStretch();
    auto *add = new QPushButton(QStringLiteral("Add"), this);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    add->setObjectName(QStringLiteral("add"));
    cancel->setObjectName(QStringLiteral("cancel"));
    add->setProperty("style", "primary");
    cancel->setProperty("style", "primary");
    buttons->addWidget(add);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    connect(add, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    DialogButtons::enterPresses(this, add);
    // Added before whatever the opener connects to accepted runs.
    connect(this, &QDialog::accepted, this, &NtpAddServerDialog::onAdd);
    // Slots run in the order they were connected, so onAdd() has its answer before this close.
    connect(this, &QDialog::accepted, this, &QWidget::close);
    connect(this, &QDialog::rejected, this, &QWidget::close);
    closeWithSession(this, m_appData);
    resize(240, 60);
}

NtpAddServerDialog::~NtpAddServerDialog() = default;

void NtpAddServerDialog::onAdd()
{
    // The text goes as typed; whether it names a usable server is for the returned status to tell.
    if (const auto service = m_appData->getService<SystemClientService>(SystemClientService::serviceId()))
        m_added = service->addNtpServer(m_server->text());
}

} // namespace Veltrane
