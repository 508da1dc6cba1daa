/*
 * Fills a form from a Source record and writes the form back into the same record on Save. Both
 * constructors run setupUi() first, since it creates the widgets they and accept() work on; the
 * edit constructor then loads the record over the defaults. The port and timeout pass through
 * m_state on the way in and out, the text fields directly. accept() updates m_source in place, so
 * fields the form does not show keep their values, and then sends it as an update or a creation
 * depending on m_edit.
 */
#include "dialogs/slavedialog.h"

#include "dialogs/formguard.h"
#include "dialogs/formlayout.h"
#include "services/slaveclientservice.h"
#include "state/appdata.h"
#include "widgets/commandreport.h"
#include "widgets/dialogbuttons.h"
#include "widgets/errordialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace Veltrane {

SlaveDialog::SlaveDialog(QSharedPointer<AppData> appData, QWidget *parent)
    : QDialog(parent)
    , m_appData(std::move(appData))
    , m_state(&ErrorDialog::statusText)
{
    setupUi();
    closeWithSession(this, m_appData);
}

// m_edit is set in the initializer list because setupUi() already reads it for the window title.
// The texts can only be set after setupUi(), as the widget pointers are null until then.
SlaveDialog::SlaveDialog(QSharedPointer<AppData> appData, Source source, QWidget *parent)
    : QDialog(parent)
    , m_appData(std::move(appData))
    , m_state(&ErrorDialog::statusText)
    , m_edit(true)
    , m_source(std::move(source))
{
    setupUi();
    closeWithSession(this, m_appData);
    m_name->setText(QString::fromStdString(m_source.name()));
    m_description->setText(QString::fromStdString(m_source.desc()));
    // The ethernet settings are read only for a record of that provider; for another provider id
    // the fields keep the defaults from setupUi().
    if (QString::fromStdString(m_source.providerid()) == ethernetProviderId()) {
        const auto &ethernet = m_source.ethernet();
        m_sourceIp->setText(QString::fromStdString(ethernet.srcip()));
        m_sourceMask->setText(QString::fromStdString(ethernet.srcipmask()));
        // Loaded through m_state and not by setValue() alone, which would clamp a number outside
        // the spin box's range: a stored port of 0 would turn into 1.
        m_state.load(m_port, ethernet.dstport());
        m_state.load(m_timeout, ethernet.timeout());
    }
}

SlaveDialog::~SlaveDialog() = default;

void SlaveDialog::setupUi()
{
    setWindowTitle(QStringLiteral("%1 Slave Source").arg(m_edit ? QStringLiteral("Edit") : QStringLiteral("Add")));

    auto *general = new QGroupBox(QStringLiteral("General"), this);
    QGridLayout *generalGrid = Form::grid(general);
    m_name = Form::editor(new QLineEdit(general));
    m_name->setObjectName(QStringLiteral("name"));
    m_provider = new QComboBox(general);
    m_provider->setObjectName(QStringLiteral("provider"));
    // The provider id travels as the item's data; accept() reads it from there, so the label can
    // change without touching what is sent.
    m_provider->addItem(QStringLiteral("Standard Ethernet"), ethernetProviderId());
    m_description = Form::editor(new QLineEdit(general));
    m_description->setObjectName(QStringLiteral("description"));
    Form::addRow(generalGrid, 0, QStringLiteral("Name:"), m_name);
    Form::addRow(generalGrid, 1, QStringLiteral("Provider:"), m_provider);
    Form::addRow(generalGrid, 2, QStringLiteral("Description:"), m_description);

    // The provider's page: one for the one provider.
    auto *ethernetPage = new QWidget;
    auto *ethernetLayout = new QVBoxLayout(ethernetPage);
    ethernetLayout->setContentsMargins(0, 0, 0, 0);
    auto *ethernet = new QGroupBox(QStringLiteral("Standard Ethernet"), ethernetPage);
    QGridLayout *ethernetGrid = Form::grid(ethernet);
    m_sourceIp = Form::editor(new QLineEdit(QStringLiteral("192.168.1.1"), ethernet));
    m_sourceIp->setObjectName(QStringLiteral("sourceIp"));
    m_sourceMask = Form::editor(new QLineEdit(QStringLiteral("255.255.255.255"), ethernet));
    m_sourceMask->setObjectName(QStringLiteral("sourceIpMask"));
    m_port = Form::editor(new QSpinBox(ethernet));
    m_port->setObjectName(QStringLiteral("port"));
    // The range has to come before the value: a new QSpinBox goes from 0 to 99, so setValue(1234)
    // would otherwise be clamped to 99. The same holds for the timeout of 1000 below.
    m_port->setRange(1, 65535);
    m_port->setValue(1234);
    m_timeout = Form::editor(new QSpinBox(ethernet));
    m_timeout->setObjectName(QStringLiteral("timeout"));
    m_timeout->setRange(0, 60000);
    m_timeout->setSingleStep(100);
    m_timeout->setSuffix(QStringLiteral(" ms"));
    m_timeout->setValue(1000);
    // Both number fields are registered here, and accept() reads them back from m_state instead of
    // from the spin boxes.
    m_state.add(m_port);
    m_state.add(m_timeout);
    Form::addRow(ethernetGrid, 0, QStringLiteral("Source IP:"), m_sourceIp);
    Form::addRow(ethernetGrid, 1, QStringLiteral("Source IP Mask:"), m_sourceMask);
    Form::addRow(ethernetGrid, 2, QStringLiteral("Destination Port:"), m_port);
    Form::addRow(ethernetGrid, 3, QStringLiteral("Timeout:"), m_timeout);
    ethernetLayout->addWidget(ethernet);
    // Takes up the spare height, so the group box stays at the top of the page when the dialog
    // grows.
    ethernetLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    m_providerPages = new QStackedWidget(this);
    // The page was made without a parent; the stack takes ownership of it here.
    m_providerPages->addWidget(ethernetPage);

    auto *grid = new QGridLayout(this);
    grid->addWidget(general, 0, 0, 1, 2);
    grid->addWidget(m_providerPages, 1, 0, 1, 2);
    QHBoxLayout *buttons = Form::addFoot(grid, 2, 6);
    QPushButton *save = Form::button(QStringLiteral("Save"), this);
    QPushButton *cancel = Form::button(QStringLiteral("Cancel"), this);
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    // Save only starts accept(); whether the dialog closes is decided there, by the controller's
    // answer.
    connect(save, &QPushButton::clicked, this, &SlaveDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    DialogButtons::enterPresses(this, save);
    // Connected after addItem(), because adding the first item moves the current index from -1 to
    // 0 and would already emit the signal.
    connect(m_provider, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &SlaveDialog::updateControls);
}

void SlaveDialog::updateControls() {}

void SlaveDialog::accept()
{
    const QString provider = m_provider->currentData().toString();
    m_source.set_name(m_name->text().toStdString());
    m_source.set_desc(m_description->text().toStdString());
    m_source.set_providerid(provider.toStdString());
    if (provider == ethernetProviderId()) {
        auto *ethernet = m_source.mutable_ethernet();
        ethernet->set_srcip(m_sourceIp->text().toStdString());
        ethernet->set_srcipmask(m_sourceMask->text().toStdString());
        // A number the operator did not change goes back as it came (the
        // controller's integers always hold one).
        const std::optional<qint64> port = m_state.value(m_port);
        const std::optional<qint64> timeout = m_state.value(m_timeout);
        // Without a value for either number nothing is sent and the dialog stays open. The names
        // and addresses are already in m_source by then, which does no harm to the next Save, as
        // it writes them again.
        if (!port || !timeout)
            return;
        ethernet->set_dstport(static_cast<int>(*port));
        ethernet->set_timeout(static_cast<int>(*timeout));
    }
    const auto service = m_appData->getService<SlaveClientService>(SlaveClientService::serviceId());
    if (!service)
        return;
    // The table follows the controller's events. Refused: the dialog stays
    // open with what was typed, and says why.
    Core::Status status;
    if (m_edit) {
        status = service->updateSource(m_source);
    } else {
        // createSource() gets a copy, so whatever it does to its argument, m_source is unchanged
        // for another try after a refusal.
        Source created = m_source;
        status = service->createSource(created);
    }
    CommandReport report(m_appData, QStringLiteral("save slave source"), this);
    // The base class is named explicitly, since a plain accept() would call this override again.
    // finish() runs in both cases, after the dialog has been accepted or left open.
    if (report.add(QStringLiteral("Source -"), status))
        QDialog::accept();
    report.finish();
}

} // namespace Veltrane
