/*
 * Shows and changes the mission settings of one axis: offset, soft position limits and motion
 * profile. load() works in three passes: it reads the values into locals, sets the profile
 * editors' upper bounds from the system maxima, then fills the editors whose read succeeded.
 * onApply() sends the values through an ApplyReport, saves the changed items for this axis and
 * finishes the report. The form state of the base class carries the result of each read, and both
 * methods return early when MotionClientService is missing.
 */
#include "settings/axismissionpanel.h"

#include "rpc/controllervalue.h"
#include "services/motionclientservice.h"
#include "state/appdata.h"
#include "widgets/switchbutton.h"

#include <QDoubleSpinBox>

namespace Veltrane {

namespace Motion = Norvastile::Proto::Motion;

namespace {

// Angles show three decimals, so an offset set elsewhere is not sent back
// rounded.
QDoubleSpinBox *angleSpinBox(QWidget *parent, double minimum, double maximum)
{
    // With three decimals 12.345 stays as it is; Qt's default of two would round it.
    auto *spin = new QDoubleSpinBox(parent);
    spin->setDecimals(3);
    spin->setRange(minimum, maximum);
    spin->setSuffix(QStringLiteral(" °"));
    return spin;
}

// The profile editors' bound until a system maximum is read.
constexpr double ProfileMaximum = 100;

// Keeps Qt's default of two decimals. The upper bound set here is provisional, as load() replaces
// it on each run that finds the service.
QDoubleSpinBox *profileSpinBox(QWidget *parent, const QString &suffix)
{
    auto *spin = new QDoubleSpinBox(parent);
    spin->setRange(0, ProfileMaximum);
    spin->setSuffix(suffix);
    return spin;
}

} // namespace

AxisMissionPanel::AxisMissionPanel(QSharedPointer<AppData> appData, Axis axis, QWidget *parent)
    : SettingsPanelBase(std::move(appData), Kind::Controller, parent)
    , m_axis(axis)
{
    gate(missionRoles(),
         QStringLiteral("<b><font color='#FF0000'>You do not have permission to edit or change track "
                        "settings.</font></b>"));

    const bool azimuth = m_axis == Az;
    // Both limit editors of an axis share one range: 0 to 360 degrees for azimuth, -90 to 270 for
    // elevation. The offset is a signed correction and may go a full turn either way on both axes.
    const double limitMin = azimuth ? 0 : -90;
    const double limitMax = azimuth ? 360 : 270;
    m_offset = angleSpinBox(this, -360, 360);
    m_limitsEnable = new SwitchButton(this);
    m_negativeLimit = angleSpinBox(this, limitMin, limitMax);
    m_positiveLimit = angleSpinBox(this, limitMin, limitMax);
    m_velocity = profileSpinBox(this, QStringLiteral(" °/s"));
    m_accel = profileSpinBox(this, QStringLiteral(" °/s²"));
    m_decel = profileSpinBox(this, QStringLiteral(" °/s²"));

    addField(QStringLiteral("Offset"), m_offset);
    addField(QStringLiteral("Enable Soft Limits?"), m_limitsEnable);
    addField(azimuth ? QStringLiteral("CCW Software Position Limit") : QStringLiteral("Down Software Position Limit"),
             m_negativeLimit);
    addField(azimuth ? QStringLiteral("CW Software Position Limit") : QStringLiteral("Up Software Position Limit"),
             m_positiveLimit);
    addField(QStringLiteral("Profile Velocity"), m_velocity);
    addField(QStringLiteral("Profile Acceleration"), m_accel);
    addField(QStringLiteral("Profile Deceleration"), m_decel);
    // The casts are needed because the list mixes spin boxes with a SwitchButton, and a braced
    // list in a range-for must have elements of one type.
    for (QWidget *editor : {static_cast<QWidget *>(m_offset), static_cast<QWidget *>(m_limitsEnable),
                            static_cast<QWidget *>(m_negativeLimit), static_cast<QWidget *>(m_positiveLimit),
                            static_cast<QWidget *>(m_velocity), static_cast<QWidget *>(m_accel),
                            static_cast<QWidget *>(m_decel)})
        track(editor);
    finishForm();
}

AxisMissionPanel::~AxisMissionPanel() = default;

void AxisMissionPanel::load()
{
    const auto motion = m_appData->getService<MotionClientService>(MotionClientService::serviceId());
    if (!motion)
        return;

    FormState *form = state();
    double offset = 0;
    bool limitsEnable = false;
    double negativeLimit = 0;
    double positiveLimit = 0;
    double velocity = 0;
    double accel = 0;
    double decel = 0;
    // Each read records its result for its editor and leaves the value in a local. Nothing is
    // shown yet, since the profile values have to wait for their bounds.
    const bool offsetRead = form->read(m_offset, offset, [&](double &v) { return motion->getOffset(m_axis, v); });
    const bool enableRead = form->read(m_limitsEnable, limitsEnable,
                                       [&](bool &v) { return motion->getPositionLimitsEnable(m_axis, v); });
    // Used for the soft limits and for the axis's own profile values. The system maxima go through
    // bound() instead, because they have no editor on this panel.
    const auto limit = [&](QDoubleSpinBox *editor, Motion::LimitType type, double &value) {
        return form->read(editor, value, [&](double &v) { return motion->getLimit(m_axis, type, v); });
    };
    const bool negativeRead = limit(m_negativeLimit, Motion::SoftPositionNegative, negativeLimit);
    const bool positiveRead = limit(m_positiveLimit, Motion::SoftPositionPositive, positiveLimit);
    const bool velocityRead = limit(m_velocity, Motion::AxisMaxVelocity, velocity);
    const bool accelRead = limit(m_accel, Motion::AxisMaxAccel, accel);
    const bool decelRead = limit(m_decel, Motion::AxisMaxDecel, decel);
    // A system maximum bounds its profile value only when it was read and
    // the controller gave one.
    const auto bound = [&](QDoubleSpinBox *editor, Motion::LimitType type) {
        double maximum = 0;
        // A Status tests true on failure, hence the negation. The read bypasses the form state, so
        // a maximum that cannot be read does not mark the profile editor itself as unread.
        const bool read = !motion->getLimit(m_axis, type, maximum);
        // Lowering the maximum below the shown value makes the spin box change that value and
        // signal it. The Loading object lives across the call so that this happens as part of
        // loading.
        const FormState::Loading loading(*form);
        // A known maximum of 45 gives an editor from 0 to 45. A failed read or an unknown value
        // gives 0 to 100, which also undoes a bound left by an earlier load.
        editor->setMaximum(read && ControllerValue::isKnown(maximum) ? maximum : ProfileMaximum);
    };
    // Bounds must be set before the values are loaded, because a spin box clamps to its current
    // maximum. With the bound still at 100 and a system maximum of 180, a profile velocity of 150
    // would be shown as 100.
    bound(m_velocity, Motion::SystemMaxVelocity);
    bound(m_accel, Motion::SystemMaxAccel);
    bound(m_decel, Motion::SystemMaxDecel);

    if (offsetRead)
        form->load(m_offset, offset);
    if (enableRead)
        form->load(m_limitsEnable, limitsEnable);
    if (negativeRead)
        form->load(m_negativeLimit, negativeLimit);
    if (positiveRead)
        form->load(m_positiveLimit, positiveLimit);
    if (velocityRead)
        form->load(m_velocity, velocity);
    if (accelRead)
        form->load(m_accel, accel);
    if (decelRead)
        form->load(m_decel, decel);
}

void AxisMissionPanel::onApply()
{
    const auto motion = m_appData->getService<MotionClientService>(MotionClientService::serviceId());
    if (!motion)
        return;

    const QString axisName = m_axis == Az ? QStringLiteral("Azimuth") : QStringLiteral("Elevation");
    ApplyReport<Motion::ConfigItem> report(this, QStringLiteral("set %1 axis settings").arg(axisName));
    report.set(m_offset, QStringLiteral("Offset -"), Motion::CI_Offset,
               [&](double value) { return motion->setOffset(m_axis, value); });
    const auto setLimit = [&](QDoubleSpinBox *editor, const QString &prefix, Motion::LimitType type,
                              Motion::ConfigItem item) {
        // The type selects the limit to set and the item selects what is saved, so each call below
        // has to pass a matching pair.
        report.set(editor, prefix, item, [&](double value) { return motion->setLimit(m_axis, type, value); });
    };
    setLimit(m_negativeLimit, QStringLiteral("Soft Limit Minimum -"), Motion::SoftPositionNegative,
             Motion::CI_SoftPositionNegative);
    setLimit(m_positiveLimit, QStringLiteral("Soft Limit Maximum -"), Motion::SoftPositionPositive,
             Motion::CI_SoftPositionPositive);
    // The switch comes after the two positions, so that soft limits being turned on act on the new
    // positions and not on the previous ones.
    report.set(m_limitsEnable, QStringLiteral("Soft Limit Enable -"), Motion::CI_PositionLimitEnable,
               [&] { return motion->setPositionLimitsEnable(m_axis, m_limitsEnable->isChecked()); });
    // These are the axis's own maxima, AxisMax; the SystemMax values that bound them are read here
    // but not written.
    setLimit(m_velocity, QStringLiteral("Max Velocity -"), Motion::AxisMaxVelocity, Motion::CI_AxisMaxVelocity);
    setLimit(m_accel, QStringLiteral("Max Accel -"), Motion::AxisMaxAccel, Motion::CI_AxisMaxAccel);
    setLimit(m_decel, QStringLiteral("Max Decel -"), Motion::AxisMaxDecel, Motion::CI_AxisMaxDecel);
    report.saveChanged([&](const QVector<Motion::ConfigItem> &ids) { return motion->saveConfiguration(ids, m_axis); });
    report.finish();
}

} // namespace Veltrane
