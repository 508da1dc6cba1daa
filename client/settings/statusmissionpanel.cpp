/*
 * Edits the controller's UDP status output through StatusClientService. The constructor builds the
 * editors and registers them with the form state; load() reads the controller's values and puts
 * them into the editors; onApply() sends the editors' contents back and then saves the
 * configuration. Both look the service up on each call and leave everything as it is when there is
 * none. The rate is the odd one out: its choices come from the controller too, so its combo box
 * stays empty until load() has filled it.
 */
#include "settings/statusmissionpanel.h"

#include "rpc/statusclientservice.h"
#include "state/appdata.h"
#include "widgets/switchbutton.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>

namespace Veltrane {

namespace StatusProto = Norvastile::Proto::Status;

StatusMissionPanel::StatusMissionPanel(QSharedPointer<AppData> appData, QWidget *parent)
    : SettingsPanelBase(std::move(appData), Kind::Controller, parent)
{
    gate(missionRoles(),
         QStringLiteral("<b><font color='#FF0000'>You do not have permission to edit or change status "
                        "settings.</font></b>"));

    m_enable = new SwitchButton(this);
    m_type = new QComboBox(this);
    // The item's data is the number of the enum value. onApply() casts it back to UdpType and
    // load() passes the same number, so a further type needs only another item here.
    m_type->addItem(QStringLiteral("Standard (Version 1)"), static_cast<int>(StatusProto::UT_Standard_V1));
    m_address = new QLineEdit(this);
    m_port = new QSpinBox(this);
    // The box itself enforces the range: a port of 80 cannot be entered, so onApply() does no
    // check of its own.
    m_port->setRange(1024, 65535);
    m_port->setValue(6535);
    m_port->setToolTip(QStringLiteral("Valid Range is 1024 to 65535."));
    m_rate = new QComboBox(this);
    m_littleEndian = new SwitchButton(QStringLiteral("Little Endian"), QStringLiteral("Big Endian"), this);

    addField(QStringLiteral("Enable Status:"), m_enable);
    addField(QStringLiteral("Message Type:"), m_type);
    addField(QStringLiteral("Dst. IP Address:"), m_address);
    addField(QStringLiteral("Dst. Port:"), m_port);
    addField(QStringLiteral("Message Rate:"), m_rate);
    addField(QStringLiteral("Endian:"), m_littleEndian);
    // Laying an editor out and tracking it are separate steps, so a new field needs both an
    // addField() and a track() call.
    track(m_enable);
    track(m_type);
    track(m_address);
    track(m_port);
    track(m_rate);
    track(m_littleEndian);
    finishForm();
}

StatusMissionPanel::~StatusMissionPanel() = default;

void StatusMissionPanel::load()
{
    const auto status = m_appData->getService<StatusClientService>(StatusClientService::serviceId());
    if (!status)
        return;

    FormState *form = state();
    QVector<int> rates;
    bool enable = false;
    StatusProto::UdpType type = StatusProto::UT_Standard_V1;
    QString address;
    int port = 0;
    int rate = 0;
    bool littleEndian = false;
    // A failure here also becomes the result recorded for the rate; getUdpRate() is then not
    // called at all.
    const Core::Status ratesRead = status->getUdpSupportedRates(rates);
    const bool enableRead = form->read(m_enable, enable, [&](bool &v) { return status->getUdpEnable(v); });
    const bool typeRead = form->read(m_type, type, [&](StatusProto::UdpType &v) { return status->getUdpType(v); });
    const bool addressRead = form->read(m_address, address, [&](QString &v) { return status->getUdpIpAddress(v); });
    const bool portRead = form->read(m_port, port, [&](int &v) { return status->getUdpPort(v); });
    // The rate editor needs both the list and the rate.
    const Core::Status rateRead = ratesRead ? ratesRead : status->getUdpRate(rate);
    const bool endianRead =
        form->read(m_littleEndian, littleEndian, [&](bool &v) { return status->getUdpEndian(v); });
    {
        // The operator's pick, not yet applied, stays picked among the rates
        // read again.
        const QVariant picked = form->isChanged(m_rate) ? m_rate->currentData() : QVariant();
        // Clearing, refilling and picking again can each move the combo's current index and signal
        // it; the guard spans all three and ends with this block, before the controller's rate is
        // recorded.
        const FormState::Loading loading(*form);
        m_rate->clear();
        for (const int supported : qAsConst(rates))
            m_rate->addItem(QStringLiteral("%1 Hz").arg(supported), supported);
        // When the pick is no longer offered, findData() gives -1 and nothing is selected. With 10
        // picked and only 1 and 5 read, the combo ends up at -1, and onApply() then leaves the
        // rate out.
        if (picked.isValid())
            m_rate->setCurrentIndex(m_rate->findData(picked));
    }
    // This has to follow the refill: a rate can be selected only once its item is in the list.
    form->recordAndLoad(m_rate, rateRead, rate);

    // The locals' starting values, such as port 0, must not reach an editor as if the controller
    // had sent them, so each load depends on its own read.
    if (enableRead)
        form->load(m_enable, enable);
    if (typeRead)
        form->load(m_type, static_cast<int>(type));
    if (addressRead)
        form->load(m_address, address);
    if (portRead)
        form->load(m_port, port);
    if (endianRead)
        form->load(m_littleEndian, littleEndian);
}

void StatusMissionPanel::onApply()
{
    const auto status = m_appData->getService<StatusClientService>(StatusClientService::serviceId());
    if (!status)
        return;

    // Every field is saved under the one item of the UDP output.
    const auto item = StatusProto::CI_UdpStatus;
    // The callbacks capture by reference and read the editors when they are called, which is sound
    // only because the report lives no longer than this function.
    ApplyReport<StatusProto::ConfigItem> report(this, QStringLiteral("set channel settings"));
    report.set(m_enable, QStringLiteral("UDP Enable -"), item, [&] { return status->setUdpEnable(m_enable->isChecked()); });
    report.set(m_type, QStringLiteral("UDP Type -"), item, [&] {
        return status->setUdpType(static_cast<StatusProto::UdpType>(m_type->currentData(Qt::UserRole).toInt()));
    });
    report.set(m_address, QStringLiteral("UDP IP Address -"), item,
               [&] { return status->setUdpIpAddress(m_address->text()); });
    report.set(m_port, QStringLiteral("UDP Port -"), item, [&] { return status->setUdpPort(m_port->value()); });
    // No rate is sent while none is selected.
    if (m_rate->currentIndex() >= 0)
        report.set(m_rate, QStringLiteral("UDP Rate -"), item,
                   [&] { return status->setUdpRate(m_rate->currentData(Qt::UserRole).toInt()); });
    report.set(m_littleEndian, QStringLiteral("UDP Little Endian -"), item,
               [&] { return status->setUdpEndian(m_littleEndian->isChecked()); });
    // The ids handed in are ignored: all the fields above share the one item, so saving it once
    // covers whichever of them were set.
    report.saveChanged([&](const QVector<StatusProto::ConfigItem> &) { return status->saveConfiguration({item}); });
    report.finish();
}

} // namespace Veltrane
