/*
 * Edits the system name and two antenna dimensions held by the controller. load() asks
 * SystemClientService for the three values and fills the editors whose read succeeded; onApply()
 * sends the marked ones and then saves. Rights are split per editor: mayEdit() opens the name to
 * whoever passes the gate but the two sizes to factory users only.
 */
#include "settings/generalhardwarepanel.h"

#include "rpc/systemclientservice.h"
#include "state/appdata.h"

#include <QDoubleSpinBox>
#include <QLineEdit>

namespace Veltrane {

using namespace Norvastile::Proto::Auth;
namespace System = Norvastile::Proto::System;

namespace {

// Both sizes share these limits, 0.00 to 100.00. The box rounds to two decimals, so a value of
// 3.657 set in it becomes 3.66. The parent owns the box.
QDoubleSpinBox *sizeSpinBox(const QString &suffix, QWidget *parent)
{
    auto *box = new QDoubleSpinBox(parent);
    box->setDecimals(2);
    box->setRange(0.0, 100.0);
    box->setSuffix(suffix);
    return box;
}

} // namespace

GeneralHardwarePanel::GeneralHardwarePanel(QSharedPointer<AppData> appData, QWidget *parent)
    : SettingsPanelBase(std::move(appData), Kind::Controller, parent)
{
    gate({USER_ROLE_ADMIN, USER_ROLE_FACTORY},
         QStringLiteral("<b><font color='#FF0000'>You do not have permission to edit or change "
                        "general settings.</font></b>"));
    // Kept for mayEdit(), which needs to tell factory users from administrators; the gate above
    // lets both through.
    m_factory = currentRole(m_appData) == USER_ROLE_FACTORY;
    if (currentRole(m_appData) == USER_ROLE_ADMIN)
        setNotice(QStringLiteral("<b><font color='#FF0000'>Permissions Limited - You may only edit "
                                 "the system name.</font></b>"));

    m_name = new QLineEdit(this);
    m_diameter = sizeSpinBox(QStringLiteral(" m"), this);
    m_aperture = sizeSpinBox(QString(), this);
    addField(QStringLiteral("System Name:"), m_name);
    addField(QStringLiteral("Reflector Diameter:"), m_diameter);
    addField(QStringLiteral("Acq. Aid Aperture:"), m_aperture);
    track(m_name);
    track(m_diameter);
    track(m_aperture);
    finishForm();
}

GeneralHardwarePanel::~GeneralHardwarePanel() = default;

// For an administrator the name gives true and the diameter false; for a factory user both give
// true.
bool GeneralHardwarePanel::mayEdit(const QWidget *widget) const
{
    // Administrators edit the name only.
    return widget == m_name ? isEditable() : m_factory;
}

void GeneralHardwarePanel::load()
{
    const auto service = m_appData->getService<SystemClientService>(SystemClientService::serviceId());
    if (!service)
        return;
    FormState *form = state();
    QString name;
    double diameter = 0;
    double aperture = 0;
    // The getter runs first, as the argument, and fills the local; record() then notes its status
    // for that editor and tells whether the value may be used.
    const bool named = form->record(m_name, service->getName(name));
    const bool sized = form->record(m_diameter, service->getReflectorDiameter(diameter));
    const bool opened = form->record(m_aperture, service->getAcqAidAperture(aperture));
    if (named)
        form->load(m_name, name);
    if (sized)
        form->load(m_diameter, diameter);
    if (opened)
        form->load(m_aperture, aperture);
}

void GeneralHardwarePanel::onApply()
{
    const auto service = m_appData->getService<SystemClientService>(SystemClientService::serviceId());
    if (!service)
        return;
    ApplyReport<System::ConfigItem> report(this, QStringLiteral("set settings"));
    // Handled apart from the sizes because it adds no id to the list that saveChanged() passes on.
    if (report.isMarked(m_name))
        report.addStatus(QStringLiteral("Name -"), service->setName(m_name->text()));
    // The report hands the lambda the value to send, so the spin box is not read here.
    report.set(m_diameter, QStringLiteral("Reflector Diameter -"), System::CI_ReflectorDiameter,
               [&](double value) { return service->setReflectorDiameter(value); });
    report.set(m_aperture, QStringLiteral("Acquisition Aid Aperture -"), System::CI_AcqAidAperture,
               [&](double value) { return service->setAcqAidAperture(value); });
    // Comes after the set() calls, whose changed items it saves.
    report.saveChanged([&](const QVector<System::ConfigItem> &ids) { return service->saveConfiguration(ids); });
    report.finish();
}

} // namespace Veltrane
