/*
 * Builds the dial of one axis and feeds it from two sources: the status model's change signals,
 * connected for the panel's life, and the motion service's limit events, connected through a gate
 * from stream start to stop. Signals carry their axis, and the slots drop those of another one.
 * Angles go through wrapped() and statusKnown() before they reach a needle, so a missing status or
 * a NaN hides it. Since signals report changes only, showStatus() draws the whole current status
 * at construction and whenever the controller's status becomes known or unknown.
 */
#include "ui/axisdialpanel.h"

#include "math/angles.h"
#include "rpc/clientchannel.h"
#include "rpc/controllervalue.h"
#include "rpc/readvalue.h"
#include "services/motionclientservice.h"
#include "state/appdata.h"
#include "state/guipacing.h"
#include "state/readouttext.h"
#include "state/statusmodel.h"
#include "widgets/dial.h"
#include "widgets/dialneedle.h"
#include "widgets/dialreadout.h"
#include "widgets/frameclock.h"

#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace Veltrane {

namespace Motion = Norvastile::Proto::Motion;

namespace {

// Colour of the slave read-out while it has no angle to show; the slave needle is hidden then.
const QColor SlaveInvalid(255, 0, 0);

} // namespace

AxisDialPanel::AxisDialPanel(QSharedPointer<AppData> appData, Axis axis, QWidget *parent)
    : QWidget(parent),
      m_appData(std::move(appData)),
      m_axis(axis),
      m_dial(new Dial),
      m_command(new DialNeedle(this)),
      m_actual(new DialNeedle(this)),
      m_slave(new DialNeedle(this)),
      m_velocity(new DialReadout(Qt::AlignTop | Qt::AlignLeft, this)),
      m_slaveReadout(new DialReadout(Qt::AlignBottom | Qt::AlignRight, this))
{
    auto *layout = new QVBoxLayout(this);
    // The dial was created without a parent. Adding it to the panel's layout makes the panel its
    // parent, and so its owner.
    layout->addWidget(m_dial);

    m_command->setObjectName(QStringLiteral("CommandPositionNeedle"));
    m_command->setColor(QColor(255, 64, 0));
    m_command->setName(QStringLiteral("Command"));
    m_actual->setObjectName(QStringLiteral("ActualPositionNeedle"));
    m_actual->setColor(QColor(70, 130, 180));
    m_actual->setName(QStringLiteral("Actual"));
    m_slave->setObjectName(QStringLiteral("SlavePositionNeedle"));
    m_slave->setName(QStringLiteral("Slave"));
    m_slave->setColor(QColor(0, 255, 0));
    m_slave->setVisible(false);

    m_dial->setSubLabel(QStringLiteral("[Degrees]"));
    if (m_axis == Az) {
        m_dial->setLabel(QStringLiteral("Azimuth"));
        // The display ranges set here, 0 to 360 for azimuth and -90 to 270 for elevation, are the
        // bounds wrapped() uses. Change them together, or needles get angles outside their scale.
        m_dial->setDisplayStartAngle(0);
        m_dial->setDisplayStopAngle(360);
        m_dial->setOffset(0);
        m_dial->setStartAngle(0);
        m_dial->setStopAngle(360);
    } else if (m_axis == El) {
        // Elevation has its limit lamps from the start; azimuth gets them only once its position
        // limits are found or reported enabled.
        m_dial->setHasLimitIndicators(true);
        m_dial->setLabel(QStringLiteral("Elevation"));
        m_dial->setDisplayStartAngle(-90);
        m_dial->setDisplayStopAngle(270);
        m_dial->setOffset(-90);
        m_dial->setStartAngle(-30);
        m_dial->setStopAngle(210);
        // Starting values until the first mpcChanged() signal, which only the elevation panel
        // connects to.
        m_dial->setMpcEnable(false);
        m_dial->setMpcActive(false);
        m_dial->setMpcAngle(0);
        if (const QSharedPointer<StatusModel> model = m_appData->statusModel())
            connect(model.data(), &StatusModel::mpcChanged, this, &AxisDialPanel::onMpcChanged);
    }

    m_velocity->setLabelColor(Qt::white);
    m_velocity->setValueColor(Qt::white);
    m_velocity->setLabel(QStringLiteral("Velocity"));
    m_velocity->setValue(ReadoutText::noValue());
    m_dial->addReadout(m_velocity);
    m_slaveReadout->setLabelColor(SlaveInvalid);
    m_slaveReadout->setValueColor(SlaveInvalid);
    m_slaveReadout->setLabel(QStringLiteral("Slave "));
    m_slaveReadout->setValue(ReadoutText::noValue());
    m_dial->addReadout(m_slaveReadout);

    m_dial->addNeedle(m_command);
    m_dial->addNeedle(m_actual);
    m_dial->addNeedle(m_slave);

    // Each tick repaints only what changed on the dial since the last.
    FrameClock::connect(GuiPacing::InstrumentFrameMs, m_dial, [dial = m_dial] { dial->redraw(false); });

    const QSharedPointer<ClientChannel> channel = m_appData->channel();
    if (channel) {
        connect(channel.data(), &ClientChannel::onStreamsStarted, this, &AxisDialPanel::onStreamsStarted);
        // Closing the gate drops limit events still queued. The status signals need no gate here,
        // because the status model reports the loss of its status through
        // controllerStatusChanged().
        connect(channel.data(), &ClientChannel::onStreamsStopped, this, [this] { m_events.close(); });
    }
    if (const QSharedPointer<StatusModel> model = m_appData->statusModel()) {
        StatusModel *const m = model.data();
        connect(m, &StatusModel::positionCommandChanged, this, &AxisDialPanel::onPositionCommandChanged);
        connect(m, &StatusModel::positionActualChanged, this, &AxisDialPanel::onPositionChanged);
        connect(m, &StatusModel::velocityActualChanged, this, &AxisDialPanel::onVelocityChanged);
        connect(m, &StatusModel::slaveChanged, this, &AxisDialPanel::onSlaveChanged);
        connect(m, &StatusModel::softLimitMaxChanged, this, &AxisDialPanel::onSoftLimitMaxChanged);
        connect(m, &StatusModel::softLimitMinChanged, this, &AxisDialPanel::onSoftLimitMinChanged);
        connect(m, &StatusModel::hardLimitMaxChanged, this, &AxisDialPanel::onHardLimitMaxChanged);
        connect(m, &StatusModel::hardLimitMinChanged, this, &AxisDialPanel::onHardLimitMinChanged);
        // showStatus() takes no argument and asks the model itself. The signal comes before the
        // change signals of the same status, so the panel draws the full status first and the
        // single changes after it.
        connect(m, &StatusModel::controllerStatusChanged, this, &AxisDialPanel::showStatus);
    }
    // Draws a status that arrived before this panel existed; an axis at rest would send no signal
    // to bring it.
    showStatus();
    // A panel made while the channel is connected may have missed the start signal, so the handler
    // is called directly to open the gate and read the limits.
    if (channel && channel->isConnected())
        onStreamsStarted();
}

AxisDialPanel::~AxisDialPanel() = default;

double AxisDialPanel::wrapped(double angle, int decimals) const
{
    // An elevation of 300 becomes -60, while an azimuth of 300 stays as it is. Position needles
    // ask for three decimals, the slave for two.
    return m_axis == El ? ReadoutText::angle(angle, -90.0, 270.0, decimals)
                        : ReadoutText::angle(angle, 0.0, 360.0, decimals);
}

bool AxisDialPanel::statusKnown() const
{
    const QSharedPointer<StatusModel> model = m_appData->statusModel();
    // A true result promises two things showStatus() relies on: the model exists, and m_axis is
    // one of the two axis entries the status is sure to hold.
    return model && model->hasControllerStatus() && (m_axis == Az || m_axis == El);
}

// An angle not known (no status, or none the pedestal can have) shows no
// needle and no number.
void AxisDialPanel::showAngle(DialNeedle *needle, double angle)
{
    // An unknown angle comes back from wrapped() as NaN, so testing the result is enough. The
    // needle's angle is set only when known; otherwise it keeps the old one while hidden.
    const double shown = wrapped(angle, 3);
    const bool known = statusKnown() && ControllerValue::isKnown(shown);
    needle->setKnown(known);
    needle->setVisible(known);
    if (known)
        needle->setAngle(shown);
}

void AxisDialPanel::onStreamsStarted()
{
    const QSharedPointer<StatusModel> model = m_appData->statusModel();
    if (!model)
        return;
    const auto &status = model->status();
    // Has to come before status.axis(m_axis): the test inside showAngle() would be too late, as
    // its argument is evaluated before the call.
    if (m_axis != Az && m_axis != El)
        return;
    const auto &axis = status.axis(m_axis);
    // Wrapped as every later command is.
    showAngle(m_command, axis.positioncommand());
    if (const auto motion = m_appData->getService<MotionClientService>(MotionClientService::serviceId())) {
        // The gate is opened and connected before the limits are read. A change sent during the
        // reads then waits in the queue and is applied after them, where connecting later could
        // miss it.
        m_events.open();
        m_events.connect(motion.data(), &MotionClientService::positionLimitsEnableChanged, this,
                         &AxisDialPanel::onLimitsEnableChanged);
        m_events.connect(motion.data(), &MotionClientService::limitChanged, this, &AxisDialPanel::onLimitsChanged);
        // A limit that could not be read is unknown, not 0.
        m_limitsEnabled =
            readValue<bool>([&](bool &v) { return motion->getPositionLimitsEnable(m_axis, v); }).value;
        // known() is applied here and in onLimitsChanged(), so a limit that was read and one that
        // was reported follow the same rule.
        m_minLimit = ControllerValue::known(readValue<double>([&](double &v) {
                         return motion->getLimit(m_axis, Motion::SoftPositionNegative, v);
                     }).value);
        m_maxLimit = ControllerValue::known(readValue<double>([&](double &v) {
                         return motion->getLimit(m_axis, Motion::SoftPositionPositive, v);
                     }).value);
        // An enable flag that could not be read counts as off.
        if (m_axis == Az && m_limitsEnabled.value_or(false))
            m_dial->setHasLimitIndicators(true);
        showLimits();
    }
    onSlaveChanged(m_axis, axis.slavevalid(), axis.slaveposition());
    showVelocity(axis.velocityactual());
}

void AxisDialPanel::showStatus()
{
    const QSharedPointer<StatusModel> model = m_appData->statusModel();
    if (!statusKnown()) {
        for (DialNeedle *needle : {m_command, m_actual}) {
            needle->setKnown(false);
            needle->setVisible(false);
        }
        // Hides the slave needle and turns its read-out to the invalid colour. The 0 is never
        // shown, because valid is false.
        onSlaveChanged(m_axis, false, 0);
        m_velocity->setValue(ReadoutText::noValue());
        return;
    }
    // A pedestal that stands still sends no change of its position: the
    // status as it is now.
    const auto &axis = model->status().axis(m_axis);
    showAngle(m_command, axis.positioncommand());
    showAngle(m_actual, axis.positionactual());
    onSlaveChanged(m_axis, axis.slavevalid(), axis.slaveposition());
    showVelocity(axis.velocityactual());
}

void AxisDialPanel::showVelocity(double velocity)
{
    // Tested here too, since onStreamsStarted() and the velocity signal call this without checking
    // the status.
    if (!statusKnown()) {
        m_velocity->setValue(ReadoutText::noValue());
        return;
    }
    // The velocity changes with every status, its hundredths seldom.
    const double hundredths = std::trunc(velocity * 100.0);
    // The text is formatted again only when the hundredths differ: 1.234 and 1.238 both give 123
    // and share one text, 1.241 gives 124. The empty test covers the first call, where a velocity
    // of 0 would match the initial 0 with no text made yet. NaN equals nothing, itself included,
    // so an unknown velocity is always formatted anew.
    if (m_velocityText.isEmpty() || !(hundredths == m_velocityHundredths)) {
        m_velocityHundredths = hundredths;
        m_velocityText = ReadoutText::truncated(velocity, 2);
    }
    // Set even when the text is unchanged, because the read-out may have been switched to no value
    // in the meantime while the cached text stayed.
    m_velocity->setValue(m_velocityText);
}

void AxisDialPanel::onPositionChanged(Axis axis, double position)
{
    if (axis == m_axis)
        showAngle(m_actual, position);
}

void AxisDialPanel::onPositionCommandChanged(Axis axis, double position)
{
    if (axis == m_axis)
        showAngle(m_command, position);
}

void AxisDialPanel::onVelocityChanged(Axis axis, double velocity)
{
    if (axis == m_axis)
        showVelocity(velocity);
}

void AxisDialPanel::onSlaveChanged(Axis axis, bool valid, double angle)
{
    if (axis != m_axis)
        return;
    // Rounded as the read-out shows it, so that needle and number agree.
    const double shown = wrapped(angle, 2);
    // The angle counts only if the controller marks it valid, a status is known and the wrapped
    // value is not NaN. Needle, colour and number all follow this one flag.
    const bool show = valid && statusKnown() && ControllerValue::isKnown(shown);
    m_slave->setVisible(show);
    if (show)
        m_slave->setAngle(shown);
    // A shown angle takes the needle's own colour, which ties the read-out to its needle.
    const QColor color = show ? m_slave->color() : SlaveInvalid;
    m_slaveReadout->setLabelColor(color);
    m_slaveReadout->setValueColor(color);
    m_slaveReadout->setValue(show ? ReadoutText::number(shown, 2) : ReadoutText::noValue());
}

// In this and the next three slots atlimit says whether the axis is at the limit. The angles of
// the soft limits come separately, through onLimitsChanged().
void AxisDialPanel::onSoftLimitMinChanged(Axis axis, bool atlimit)
{
    if (axis == m_axis)
        m_dial->setSwMinLimit(atlimit);
}

void AxisDialPanel::onSoftLimitMaxChanged(Axis axis, bool atlimit)
{
    if (axis == m_axis)
        m_dial->setSwMaxLimit(atlimit);
}

void AxisDialPanel::onHardLimitMinChanged(Axis axis, bool atlimit)
{
    if (axis == m_axis)
        m_dial->setHwMinLimit(atlimit);
}

void AxisDialPanel::onHardLimitMaxChanged(Axis axis, bool atlimit)
{
    if (axis == m_axis)
        m_dial->setHwMaxLimit(atlimit);
}

void AxisDialPanel::onLimitsEnableChanged(Axis axis, bool enable)
{
    if (axis != m_axis)
        return;
    // Once on, the azimuth lamps stay.
    if (m_axis == Az && enable)
        m_dial->setHasLimitIndicators(true);
    // Stored even while a limit is unknown; showLimits() then keeps the arc off until both ends
    // are there.
    m_limitsEnabled = enable;
    showLimits();
}

void AxisDialPanel::onLimitsChanged(Axis axis, Motion::LimitType type, double value)
{
    if (axis != m_axis)
        return;
    // Only the two soft position limits are drawn; other limit types return without a redraw. A
    // reported value that is not known clears the stored limit.
    if (type == Motion::SoftPositionPositive)
        m_maxLimit = ControllerValue::known(value);
    else if (type == Motion::SoftPositionNegative)
        m_minLimit = ControllerValue::known(value);
    else
        return;
    showLimits();
}

void AxisDialPanel::showLimits()
{
    // A limit not known is none on the dial (NaN), not the last one known.
    const double unknown = std::numeric_limits<double>::quiet_NaN();
    m_dial->setMinLimit(m_minLimit.value_or(unknown));
    m_dial->setMaxLimit(m_maxLimit.value_or(unknown));
    // The optionals are tested for presence, not value, so a limit of 0 counts as known. With
    // limits enabled, a minimum of -5 and no maximum, the arc stays off.
    m_dial->setLimitsEnabled(m_limitsEnabled.value_or(false) && m_minLimit && m_maxLimit);
    // Redraws right away instead of waiting for the next frame tick, and passes true where the
    // tick passes false.
    m_dial->redraw(true);
}

void AxisDialPanel::onMpcChanged()
{
    if (m_axis != El)
        return;
    const QSharedPointer<StatusModel> model = m_appData->statusModel();
    if (!model)
        return;
    // The signal carries no values, so all three are taken from the model's current status,
    // whichever of them changed.
    const auto &mpc = model->status().track().multipathclip();
    m_dial->setMpcEnable(mpc.enabled());
    m_dial->setMpcActive(mpc.active());
    m_dial->setMpcAngle(mpc.angle());
}

} // namespace Veltrane
