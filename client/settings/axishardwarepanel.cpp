#include "settings/axishardwarepanel.h"

#include "services/motionclientservice.h"
#include "state/appdata.h"

#include <QDoubleSpinBox>

namespace Veltrane {

namespace Motion = Norvastile::Proto::Motion;

namespace {

QDoubleSpinBox *box(double min, int decimals, const QString &suffix = QString())
{
    auto *spin = new QDoubleSpinBox;
    spin->setDecimals(decimals);
    spin->setRange(min, min > 0.0 ? 5000.0 : 100.0);
    spin->setSuffix(suffix);
    return spin;
}

} // namespace

AxisHardwarePanel::AxisHardwarePanel(QSharedPointer<AppData> appData, Axis axis, QWidget *parent)
    : SettingsPanelBase(std::move(appData), Kind::Controller, parent)
    , m_axis(axis)
    , m_inputRevs(box(1.0, 6))
    , m_outputRevs(box(1.0, 6))
    , m_velocity(box(0.0, 2, QStringLiteral(" °/s")))
    , m_accel(box(0.0, 2, QStringLiteral(" °/s²")))
    , m_decel(box(0.0, 2, QStringLiteral(" °/s²")))
{
    gate({Norvastile::Proto::Auth::USER_ROLE_FACTORY},
         QStringLiteral("<b><font color='#FF0000'>You do not have permission to edit or change axis "
                        "settings.</font></b>"));
    addField(QStringLiteral("Gear Ratio - Input Revs"), m_inputRevs);
    addField(QStringLiteral("Gear Ratio - Output Revs"), m_outputRevs);
    addField(QStringLiteral("Max. Velocity"), m_velocity);
    addField(QStringLiteral("Max. Acceleration"), m_accel);
    addField(QStringLiteral("Max. Deceleration"), m_decel);
    for (QWidget *editor : std::initializer_list<QWidget *>{m_inputRevs, m_outputRevs, m_velocity, m_accel, m_decel})
        track(editor);
    finishForm();
}

AxisHardwarePanel::~AxisHardwarePanel() = default;

void AxisHardwarePanel::load()
{
    const auto service = m_appData->getService<MotionClientService>(MotionClientService::serviceId());
    if (!service)
        return;
    // A value whose read failed shows 1.0.
    double input = 1.0;
    double output = 1.0;
    if (!reads()->record({m_inputRevs, m_outputRevs}, service->getGearRatio(m_axis, input, output)))
        input = output = 1.0;
    const auto limit = [&](QWidget *editor, Motion::LimitType type) {
        double value = 1.0;
        readFor(editor, value, [&](double &v) { return service->getLimit(m_axis, type, v); });
        return value;
    };
    const double velocity = limit(m_velocity, Motion::SystemMaxVelocity);
    const double accel = limit(m_accel, Motion::SystemMaxAccel);
    const double decel = limit(m_decel, Motion::SystemMaxDecel);
    showValue(m_inputRevs, input);
    showValue(m_outputRevs, output);
    showValue(m_velocity, velocity);
    showValue(m_accel, accel);
    showValue(m_decel, decel);
}

void AxisHardwarePanel::onApply()
{
    const auto service = m_appData->getService<MotionClientService>(MotionClientService::serviceId());
    if (!service)
        return;
    const QString name = m_axis == Az ? QStringLiteral("Azimuth") : QStringLiteral("Elevation");
    ApplyReport<Motion::ConfigItem> report(
        this, QStringLiteral("Failed to set %1 axis settings. The following errors occurred: <br>").arg(name));
    report.set({m_inputRevs, m_outputRevs}, QStringLiteral("Gear Ratio -"), Motion::CI_GearRatio,
               [&] { return service->setGearRatio(m_axis, valueOf(m_inputRevs), valueOf(m_outputRevs)); });
    report.set(m_velocity, QStringLiteral("Max Velocity -"), Motion::CI_SystemMaxVelocity,
               [&] { return service->setLimit(m_axis, Motion::SystemMaxVelocity, valueOf(m_velocity)); });
    report.set(m_accel, QStringLiteral("Max Accel -"), Motion::CI_SystemMaxAccel,
               [&] { return service->setLimit(m_axis, Motion::SystemMaxAccel, valueOf(m_accel)); });
    report.set(m_decel, QStringLiteral("Max Decel -"), Motion::CI_SystemMaxDecel,
               [&] { return service->setLimit(m_axis, Motion::SystemMaxDecel, valueOf(m_decel)); });
    report.saveChanged([&](const QVector<Motion::ConfigItem> &ids) { return service->saveConfiguration(ids, m_axis); });
    report.finish();
}

} // namespace Veltrane
