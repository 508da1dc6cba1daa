/*
 * Builds a four-field form for the dehydrator and moves its values between the editors and
 * DehydratorClientService. The constructor creates the editors and registers each with track();
 * load() reads the values and fills the editors whose read succeeded; onApply() passes the edits
 * through an ApplyReport and then asks for a save. Both load() and onApply() look the service up
 * afresh and return early when there is none.
 */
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
// Shown until load() has read a rate from the controller; it has to lie within the spin box's
// range of 1 to 60.
constexpr int DefaultPollRate = 5; // seconds
} // namespace

DehydratorHardwarePanel::DehydratorHardwarePanel(QSharedPointer<AppData> appData, QWidget *parent)
    : SettingsPanelBase(std::move(appData), Kind::Controller, parent)
{
    gate({USER_ROLE_ADMIN, USER_ROLE_FACTORY},
         QStringLiteral("<b><font color='#FF0000'>You do not have permission to edit or change "
                        "dehydrator settings.</font></b>"));

    m_enable = new SwitchButton(this);
    m_ipAddress = new QLineEdit(this);
    m_community = new QLineEdit(this);
    // Masked, and a password-mode line edit refuses copy and drag.
    m_community->setEchoMode(QLineEdit::Password);
    m_pollRate = new QSpinBox(this);
    // The spin box holds its value inside this range, so onApply() cannot send a rate below 1 or
    // above 60.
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
    const auto service = m_appData->getService<DehydratorClientService>(DehydratorClientService::serviceId());
    if (!service)
        return;
    FormState *form = state();
    bool enable = false;
    QString ipAddress;
    QString community;
    int pollRate = 0;
    // Each value is taken only from a read that succeeded.
    const bool enableRead = form->read(m_enable, enable, [&](bool &v) { return service->getEnable(v); });
    const bool addressRead = form->read(m_ipAddress, ipAddress, [&](QString &v) { return service->getIpAddress(v); });
    // isEditable() is tested first, so for a user without edit rights the community is not even
    // requested; communityRead is then false and the field is left alone below.
    const bool communityRead =
        isEditable() && form->read(m_community, community, [&](QString &v) { return service->getSnmpCommunity(v); });
    const bool rateRead = form->read(m_pollRate, pollRate, [&](int &v) { return service->getPollRate(v); });

    // The four results are handled one by one, so a failed address read, say, still lets the
    // enable, community and rate reach their editors.
    if (enableRead)
        form->load(m_enable, enable);
    if (addressRead)
        form->load(m_ipAddress, ipAddress);
    if (communityRead)
        form->load(m_community, community);
    if (rateRead)
        form->load(m_pollRate, pollRate);
}

void DehydratorHardwarePanel::onApply()
{
    const auto service = m_appData->getService<DehydratorClientService>(DehydratorClientService::serviceId());
    if (!service)
        return;
    ApplyReport<Dehydrator::ConfigItem> report(this, QStringLiteral("set dehydrator settings"));
    report.set(m_enable, QStringLiteral("Enable -"), Dehydrator::CI_Enable,
               [&] { return service->setEnable(m_enable->isChecked()); });
    report.set(m_ipAddress, QStringLiteral("IP Address -"), Dehydrator::CI_IpAddress,
               [&] { return service->setIpAddress(m_ipAddress->text()); });
    report.set(m_community, QStringLiteral("SNMP Community -"), Dehydrator::CI_SnmpCommunity,
               [&] { return service->setSnmpCommunity(m_community->text()); });
    report.set(m_pollRate, QStringLiteral("Rate -"), Dehydrator::CI_PollRate,
               [&] { return service->setPollRate(m_pollRate->value()); });
    // Follows the four set() calls because it saves the items they changed; run earlier, it would
    // have no ids to pass to saveConfiguration().
    report.saveChanged([&](const QVector<Dehydrator::ConfigItem> &ids) { return service->saveConfiguration(ids); });
    report.finish();
}

} // namespace Veltrane
