/*
 * Shows a two-field form that adds a receiver or edits an existing one, depending on which
 * constructor ran. That choice is kept in m_edit, which setupUi() reads for the title and accept()
 * reads to pick the service call. A refused call leaves the window open, so accept() can run again
 * on the corrected fields.
 */
#include "dialogs/receiverdialog.h"

#include "dialogs/formguard.h"
#include "dialogs/formlayout.h"
#include "services/receiverclientservice.h"
#include "state/appdata.h"
#include "widgets/commandreport.h"
#include "widgets/dialogbuttons.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

namespace Veltrane {

ReceiverDialog::ReceiverDialog(QSharedPointer<AppData> appData, QWidget *parent)
    : QDialog(parent)
    , m_appData(std::move(appData))
{
    setupUi();
    closeWithSession(this, m_appData);
}

// Edit mode: m_edit is set in the initialiser list because setupUi() already reads it for the
// title. The fields can be filled only after setupUi() has created them; m_id is kept aside for
// the update call, since no field shows it.
ReceiverDialog::ReceiverDialog(QSharedPointer<AppData> appData, Receiver receiver, QWidget *parent)
    : QDialog(parent)
    , m_appData(std::move(appData))
    , m_edit(true)
    , m_id(QString::fromStdString(receiver.id()))
{
    setupUi();
    closeWithSession(this, m_appData);
    m_name->setText(QString::fromStdString(receiver.name()));
    m_ip->setText(QString::fromStdString(receiver.ip()));
}

ReceiverDialog::~ReceiverDialog() = default;

void ReceiverDialog::setupUi()
{
    setWindowTitle(QStringLiteral("%1 Receiver").arg(m_edit ? QStringLiteral("Edit") : QStringLiteral("Add")));
    QGridLayout *grid = Form::grid(this);
    m_name = Form::editor(new QLineEdit(this));
    m_name->setObjectName(QStringLiteral("name"));
    m_ip = Form::editor(new QLineEdit(this));
    m_ip->setObjectName(QStringLiteral("ip"));
    Form::addRow(grid, 0, QStringLiteral("Name"), m_name);
    Form::addRow(grid, 1, QStringLiteral("IP Address"), m_ip);
    QHBoxLayout *buttons = Form::addFoot(grid, 2, 6);
    // The confirm button reads "Add" when editing too.
    QPushButton *add = Form::button(QStringLiteral("Add"), this);
    QPushButton *cancel = Form::button(QStringLiteral("Cancel"), this);
    buttons->addWidget(add);
    buttons->addWidget(cancel);
    connect(add, &QPushButton::clicked, this, &ReceiverDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    DialogButtons::enterPresses(this, add);
}

void ReceiverDialog::accept()
{
    const auto service = m_appData->getService<ReceiverClientService>(ReceiverClientService::serviceId());
    // Leaves before a CommandReport exists, so nothing is reported on this path.
    if (!service)
        return;
    // The table follows the controller's events. Refused: the dialog stays
    // open with what was typed, and says why.
    Core::Status status;
    if (m_edit) {
        status = service->updateReceiver(m_id, m_name->text(), m_ip->text());
    } else {
        QString id;
        status = service->addReceiver(m_name->text(), m_ip->text(), id);
    }
    CommandReport report(m_appData, QStringLiteral("save receiver"), this);
    // add() is true when the controller took the receiver. The base class is named because a plain
    // accept() would enter this override again and send the receiver once more.
    if (report.add(QStringLiteral("Receiver -"), status))
        QDialog::accept();
    report.finish();
}

} // namespace Veltrane
