/*
 * Edits one value, the EtherCAT VLAN id, through the SystemClientService. load() puts the
 * controller's value in the spin box; onApply() sets it under its ConfigItem and then has the
 * report save what was changed. Both do nothing while the service is unavailable.
 */
#include "settings/networkpanel.h"

#include "rpc/systemclientservice.h"
#include "state/appdata.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>

namespace Veltrane {

using namespace Norvastile::Proto::Auth;
namespace System = Norvastile::Proto::System;

namespace {
// What the spin box shows until the controller answers.
constexpr int DefaultVlan = 20;
} // namespace

NetworkPanel::NetworkPanel(QSharedPointer<AppData> appData, QWidget *parent)
    : SettingsPanelBase(std::move(appData), Kind::Controller, parent)
{
    gate({USER_ROLE_FACTORY},
         QStringLiteral("<b><font color='#FF0000'>You do not have permission to edit or change "
                        "network settings.</font></b>"));

    m_vlan = new QSpinBox;
    // VLAN ids are 12 bits wide, and 0 and 4095 are reserved, which leaves 1 to 4094.
    m_vlan->setRange(1, 4094);
    m_vlan->setValue(DefaultVlan);
    auto *group = new QGroupBox(QStringLiteral("EtherCAT"), this);
    auto *row = new QHBoxLayout(group);
    auto *label = new QLabel(QStringLiteral("EtherCAT Vlan:"), group);
    label->setProperty("control", "form");
    label->setProperty("align", "left");
    m_vlan->setProperty("control", "form");
    m_vlan->setProperty("align", "right");
    row->addWidget(label);
    // Created without a parent; adding it to the group's layout makes the group its owner.
    row->addWidget(m_vlan, 1);
    addWideRow(group);
    track(m_vlan);
    finishForm();
}

NetworkPanel::~NetworkPanel() = default;

void NetworkPanel::load()
{
    const auto service = m_appData->getService<SystemClientService>(SystemClientService::serviceId());
    if (!service)
        return;
    // Read into a local first: after a failed read this zero, which lies outside the range, does
    // not reach the spin box.
    int vlan = 0;
    if (state()->read(m_vlan, vlan, [&](int &v) { return service->getEthercatVlan(v); }))
        state()->load(m_vlan, vlan);
}

void NetworkPanel::onApply()
{
    const auto service = m_appData->getService<SystemClientService>(SystemClientService::serviceId());
    if (!service)
        return;
    ApplyReport<System::ConfigItem> report(this, QStringLiteral("set settings"));
    // The lambda borrows service by reference, so the report must not call it after this method
    // has returned.
    report.set(m_vlan, QStringLiteral("EtherCAT VLan -"), System::CI_EthercatVlan,
               [&] { return service->setEthercatVlan(m_vlan->value()); });
    report.saveChanged([&](const QVector<System::ConfigItem> &ids) { return service->saveConfiguration(ids); });
    report.finish();
}

} // namespace Veltrane
