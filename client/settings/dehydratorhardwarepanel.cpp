#include "settings/dehydratorhardwarepanel.h"

#include "rpc/dehydratorclientservice.h"
#include "state/appdata.h"
#include "widgets/switchbutton.h"

#include <QLineEdit>
#include <QSpinBox>

namespace Veltrane {

using namespace Norvastile::Proto::Auth;
namespace Dehydrator = Norvastile::Proto::Dehydrator;

namespace {
constexpr int DefaultPollRate = 5; // seconds
} // namespace

QString DehydratorHardwarePanel::defaultIpAddress()
{
    return QStringLiteral("192.168.1.100");
}

DehydratorHardwarePanel::DehydratorHardwarePanel(QSharedPointer<AppData> appData, QWidget *parent)
    : SettingsPanelBase(std::move(appData), Kind::Controller, parent)
{
    gate({USER_ROLE_ADMIN, USER_ROLE_FACTORY},
         QStringLiteral("<b><font color='#FF0000'>You do not have permission to edit or change "
                        "dehydrator settings.</font></b>"));

    m_enable = new SwitchButton(this);
    m_ipAddress = new QLineEdit(defaultIpAddress(), this);
    m_community = new QLineEdit(this);
    // Masked, and a password-mode line edit refuses copy and drag.
    m_community->setEchoMode(QLineEdit::Password);
    m_pollRate = new QSpinBox(this);
    m_pollRate->setRange(1, 60);
    m_pollRate->setSuffix(QStringLiteral(" seconds"));
    m_pollRate->setValue(DefaultPollRate);

    addField(QStringLiteral("Enable:"), m_enable);
    addField(QStringLiteral("IP Address:"), m_ipAddress);
    addField(QStringLiteral("SNMP Community:"), m_community);
    addField(QStringLiteral("Polling Rate:"), m_pollRate);
    track(m_enable);
    track(m_ipAddress);
    track(m_community); // marked by typing only
    track(m_pollRate);
    finishForm();
}

DehydratorHardwarePanel::~DehydratorHardwarePanel() = default;

void DehydratorHardwarePanel::load()
{
    bool enable = false;
    QString ipAddress = defaultIpAddress();
    QString community;
    int pollRate = DefaultPollRate;

    if (const auto service = m_appData->getService<DehydratorClientService>(DehydratorClientService::serviceId())) {
        // Each value is taken only from a read that succeeded.
        readFor(m_enable, enable, [&](bool &v) { return service->getEnable(v); });
        readFor(m_ipAddress, ipAddress, [&](QString &v) { return service->getIpAddress(v); });
        if (isEditable())
            readFor(m_community, community, [&](QString &v) { return service->getSnmpCommunity(v); });
        readFor(m_pollRate, pollRate, [&](int &v) { return service->getPollRate(v); });
    }

    m_enable->setChecked(enable);
    m_ipAddress->setText(ipAddress);
    m_community->setText(community);
    m_pollRate->setValue(pollRate);
}

void DehydratorHardwarePanel::onApply()
{
    const auto service = m_appData->getService<DehydratorClientService>(DehydratorClientService::serviceId());
    if (!service)
        return;
    ApplyReport<Dehydrator::ConfigItem> report(
        this, QStringLiteral("Failed to set dehydrator settings. The following errors occurred: <br>"));
    report.set(m_enable, QStringLiteral("Enable -"), Dehydrator::CI_Enable,
               [&] { return service->setEnable(m_enable->isChecked()); });
    report.set(m_ipAddress, QStringLiteral("IP Address -"), Dehydrator::CI_IpAddress,
               [&] { return service->setIpAddress(m_ipAddress->text()); });
    report.set(m_community, QStringLiteral("SNMP Community -"), Dehydrator::CI_SnmpCommunity,
               [&] { return service->setSnmpCommunity(m_community->text()); });
    report.set(m_pollRate, QStringLiteral("Rate -"), Dehydrator::CI_PollRate,
               [&] { return service->setPollRate(m_pollRate->value()); });
    // The save's outcome is not reported.
    if (report.clearMarks())
        service->saveConfiguration(report.ids());
    report.finish();
}

} // namespace Veltrane
