/*
 * Shows and changes the gear ratio and system limits of the one axis given to the constructor.
 * load() reads from MotionClientService into locals, records each result in the form state and
 * then fills the editors whose read succeeded. onApply() goes the other way through an
 * ApplyReport: setters first, then one save for this axis, then the report. Without the service
 * both do nothing.
 */
#include "settings/axishardwarepanel.h"

#include "services/motionclientservice.h"
#include "state/appdata.h"

#include <QDoubleSpinBox>

namespace Veltrane {

namespace Motion = Norvastile::Proto::Motion;

namespace {

// The minimum also picks the upper bound: the gear editors pass 1.0 and get 1 to 5000, the
// velocity and acceleration editors pass 0.0 and get 0 to 100. A new editor with a positive
// minimum would therefore get 5000 as well.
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
    FormState *form = state();
    double input = 0;
    double output = 0;
    // One call brings both halves of the ratio, so its single status is recorded for both editors
    // and they are later filled together or not at all.
    const bool ratioRead = form->record({m_inputRevs, m_outputRevs}, service->getGearRatio(m_axis, input, output));
    // Binds axis and limit type, so that each limit goes through the same recorded read; the value
    // is left in the caller's local for the loading below.
    const auto limit = [&](QDoubleSpinBox *editor, Motion::LimitType type, double &value) {
        return form->read(editor, value, [&](double &v) { return service->getLimit(m_axis, type, v); });
    };
    double velocity = 0;
    double accel = 0;
    double decel = 0;
    const bool velocityRead = limit(m_velocity, Motion::SystemMaxVelocity, velocity);
    const bool accelRead = limit(m_accel, Motion::SystemMaxAccel, accel);
    const bool decelRead = limit(m_decel, Motion::SystemMaxDecel, decel);
    if (ratioRead) {
        form->load(m_inputRevs, input);
        form->load(m_outputRevs, output);
    }
    if (velocityRead)
        form->load(m_velocity, velocity);
    if (accelRead)
        form->load(m_accel, accel);
    if (decelRead)
        form->load(m_decel, decel);
}

void AxisHardwarePanel::onApply()
{
    const auto service = m_appData->getService<MotionClientService>(MotionClientService::serviceId());
    if (!service)
        return;
    const QString name = m_axis == Az ? QStringLiteral("Azimuth") : QStringLiteral("Elevation");
    ApplyReport<Motion::ConfigItem> report(this, QStringLiteral("set %1 axis settings").arg(name));
    // The ratio is one item on the controller. Its setter needs both numbers, so a new input of 60
    // is sent along with the output revs beside it, never alone.
    report.set(m_inputRevs, m_outputRevs, QStringLiteral("Gear Ratio -"), Motion::CI_GearRatio,
               [&](double input, double output) { return service->setGearRatio(m_axis, input, output); });
    // The LimitType chooses what is set and the ConfigItem what is saved. The two must name the
    // same limit, or the change would be set without being the one saved.
    report.set(m_velocity, QStringLiteral("Max Velocity -"), Motion::CI_SystemMaxVelocity,
               [&](double value) { return service->setLimit(m_axis, Motion::SystemMaxVelocity, value); });
    report.set(m_accel, QStringLiteral("Max Accel -"), Motion::CI_SystemMaxAccel,
               [&](double value) { return service->setLimit(m_axis, Motion::SystemMaxAccel, value); });
    report.set(m_decel, QStringLiteral("Max Decel -"), Motion::CI_SystemMaxDecel,
               [&](double value) { return service->setLimit(m_axis, Motion::SystemMaxDecel, value); });
    report.saveChanged([&](const QVector<Motion::ConfigItem> &ids) { return service->saveConfiguration(ids, m_axis); });
    report.finish();
}

} // namespace Veltrane
