/*
 * Turns the controller's statuses into change signals, a fault flag and a 30-second history for
 * plots. onStatus() keeps the newest status and the one before it, compares the two and emits
 * signals for fields that differ; then it updates the flags, adds a history point and emits
 * statusReceived() last. The new status is stored before the first signal, so a slot can read
 * status() and find the new values. reset() sends a default status down the same path with a flag
 * set, so that listeners see the values fall back without a fault being raised.
 */
#include "state/statusmodel.h"
#include "state/statusmodel_p.h"

#include <qcustomplot.h>

#include <QMetaType>
#include <QScopedValueRollback>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Veltrane {

using Norvastile::Proto::Status::AxisStatus;
using Norvastile::Proto::Status::Status;
using Norvastile::Proto::Status::TrackChannelStatus;
using Norvastile::Proto::Status::TrackStatus;

namespace {

// onStatus() pads shorter statuses to this many axis entries; further entries are kept but not
// compared.
constexpr int kAxisCount = 2;
constexpr qint64 kHistoryWindowMs = 30000;

// Entries 0 and 1 always exist in the statuses the model keeps (see onStatus).
const AxisStatus &axisOf(const Status &status, int index)
{
    // Checks the upper bound only, so index must not be negative. The default instance lives as
    // long as the program, which makes it fit to return by reference.
    return index < status.axis_size() ? status.axis(index) : AxisStatus::default_instance();
}

// An active channel outside the channel list reads as a default channel.
const TrackChannelStatus &activeChannelOf(const Status &status)
{
    const TrackStatus &track = status.track();
    const int index = track.activechannel();
    // With 2 channels, the indexes 0 and 1 are good; 2 or -1 gives the default channel.
    if (index < 0 || index >= track.channels_size())
        return TrackChannelStatus::default_instance();
    return track.channels(index);
}

QVector<int> toVector(const google::protobuf::RepeatedField<google::protobuf::int32> &codes)
{
    return QVector<int>(codes.begin(), codes.end());
}

bool sameCodes(const google::protobuf::RepeatedField<google::protobuf::int32> &a,
               const google::protobuf::RepeatedField<google::protobuf::int32> &b)
{
    // The sizes are compared first because std::equal would run past the end of a shorter b. Order
    // counts: the same codes in another order are a change.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

// Has its axis entries from the start, so that it compares entry by entry with a padded status.
Status defaultStatus()
{
    Status status;
    for (int i = 0; i < kAxisCount; ++i)
        status.add_axis();
    return status;
}

} // namespace

StatusModel::StatusModel(QObject *parent)
    : QObject(parent), d_ptr(new StatusModelPrivate)
{
    Q_D(StatusModel);
    // Queued connections find the type by this name, so it must match the spelling used in the
    // signal and slot declarations.
    qRegisterMetaType<Status>("Veltrane::Norvastile::Proto::Status::Status");

    // The position in this list is the series index that historyData() takes: 0 is the position
    // command of axis 0, 17 the rssi of the active channel. Moving an entry moves its curve, and a
    // new series needs an entry here at its own index.
    d->extractors = {
        [](const Status &s) { return axisOf(s, 0).positioncommand(); },
        [](const Status &s) { return axisOf(s, 1).positioncommand(); },
        [](const Status &s) { return axisOf(s, 0).positionactual(); },
        [](const Status &s) { return axisOf(s, 1).positionactual(); },
        [](const Status &s) { return axisOf(s, 0).velocitycommand(); },
        [](const Status &s) { return axisOf(s, 1).velocitycommand(); },
        [](const Status &s) { return axisOf(s, 0).velocityactual(); },
        [](const Status &s) { return axisOf(s, 1).velocityactual(); },
        [](const Status &s) { return axisOf(s, 0).currentactual(); },
        [](const Status &s) { return axisOf(s, 1).currentactual(); },
        [](const Status &s) { return activeChannelOf(s).error().az(); },
        [](const Status &s) { return activeChannelOf(s).error().el(); },
        [](const Status &s) {
            // The length of the error vector, so it has no sign: az 3 and el 4 give 5.
            const auto &error = activeChannelOf(s).error();
            return std::sqrt(error.az() * error.az() + error.el() * error.el());
        },
        [](const Status &s) { return activeChannelOf(s).dynamicbandwidth().az(); },
        [](const Status &s) { return activeChannelOf(s).dynamicbandwidth().el(); },
        [](const Status &s) { return activeChannelOf(s).dynamicsestimate().az(); },
        [](const Status &s) { return activeChannelOf(s).dynamicsestimate().el(); },
        [](const Status &s) { return activeChannelOf(s).rssi(); },
    };
    // The containers are created once and later cleared in place, so a plot that shares the
    // pointer goes on showing the live data. They must exist before reset() below, which clears
    // them.
    for (auto &series : d->history)
        series.reset(new QCPGraphDataContainer);

    // Both statuses start out equal, so the comparison that reset() runs finds no changed field.
    d->current = defaultStatus();
    d->previous = d->current;
    reset();
}

StatusModel::~StatusModel() = default;

const Status &StatusModel::status() const
{
    // A reference to the live status: its contents change with the next onStatus() or reset(), so
    // copy it to keep a snapshot.
    return d_func()->current;
}

bool StatusModel::warnings() const
{
    return d_func()->warnings;
}

bool StatusModel::faults() const
{
    return d_func()->faults;
}

bool StatusModel::hasControllerStatus() const
{
    return d_func()->received;
}

qint64 StatusModel::controllerTimeNow() const
{
    Q_D(const StatusModel);
    const qint64 time = d->current.time();
    // A time of 0 counts as no time, and the answer is then 0 too.
    if (time == 0 || !d->sinceCurrent.isValid())
        return 0;
    // The last status time carried forward by the local timer: a status at 1000 ms that came 250
    // ms ago gives 1250. The next status sets a new base, so the result can jump either way.
    return time + d->sinceCurrent.elapsed();
}

const QSharedPointer<QCPGraphDataContainer> &StatusModel::historyData(int index) const
{
    // Gives the function something to return by reference for a bad index; callers must test the
    // pointer for null.
    static const QSharedPointer<QCPGraphDataContainer> none;
    if (index < 0 || index >= HistorySeriesCount)
        return none;
    return d_func()->history[static_cast<size_t>(index)];
}

void StatusModel::reset()
{
    Q_D(StatusModel);
    for (auto &series : d->history)
        series->clear();
    // The default status stands for no controller, not a faulted one.
    const QScopedValueRollback<bool> resetting(d->resetting, true);
    // While the flag is set, onStatus() reports that there is no controller status and
    // updateFlags() raises no fault. The default status has no channels, so appendHistory() adds
    // nothing and the history stays empty. The flag goes back when this function returns.
    onStatus(defaultStatus());
}

void StatusModel::onStatus(const Status &status)
{
    Q_D(StatusModel);
    // status() hands out a reference to current, so a caller may pass that very object back in.
    // Swapping first would overwrite the argument before it was copied.
    if (&status == &d->current) {
        d->previous = d->current;
    } else {
        // The swap saves a copy: the old current becomes previous, and the older one it displaces
        // is overwritten on the next line.
        d->previous.Swap(&d->current);
        d->current = status;
    }
    // controllerTimeNow() counts from here, so the timer restarts with each status, even one whose
    // time has not changed.
    d->sinceCurrent.start();
    // A status short of axis entries is read as if the missing ones held defaults.
    while (d->current.axis_size() < kAxisCount)
        d->current.add_axis();
    // Known before the change signals go out, for those who look.
    const bool received = !d->resetting;
    // Signals only a switch between having a controller status and not having one; a second
    // reset() in a row sends nothing.
    if (received != d->received) {
        d->received = received;
        emit controllerStatusChanged(received);
    }

    // These refer to the members, not to copies. A slot that calls onStatus() or reset() directly
    // from one of the signals below changes what the rest of this pass compares.
    const Status &now = d->current;
    const Status &before = d->previous;

    // Whole-number division finds a new second: 1999 to 2000 ticks, 2000 to 2999 does not. A step
    // back into an earlier second ticks as well. The signal carries the full time in milliseconds.
    if (now.time() / 1000 != before.time() / 1000)
        emit timeTick(now.time());
    if (now.time() != before.time())
        emit timeChanged(now.time());

    // From here on a signal goes out only when its value differs from the last status, so a
    // listener that connects late must take its starting values from status().
    if (now.timesynchronized() != before.timesynchronized())
        emit timeSynchronizedChanged(now.timesynchronized());
    if (now.timevalid() != before.timevalid())
        emit timeValidChanged(now.timevalid());
    if (now.safetycontrollerokay() != before.safetycontrollerokay())
        emit safetyControllerOkayChanged(now.safetycontrollerokay());
    if (now.feedcontrollerokay() != before.feedcontrollerokay())
        emit feedControllerOkayChanged(now.feedcontrollerokay());
    if (now.servopowerenabled() != before.servopowerenabled())
        emit servoPowerEnableChanged(now.servopowerenabled());
    if (now.autostowenabled() != before.autostowenabled())
        emit autoStowEnabledChanged(now.autostowenabled());
    if (now.ethercatenabled() != before.ethercatenabled())
        emit ethercatEnabledChanged(now.ethercatenabled());
    if (now.externalinterlocks() != before.externalinterlocks())
        emit externalInterlocksChanged(now.externalinterlocks());
    if (now.manonplatform() != before.manonplatform())
        emit manOnPlatformChanged(now.manonplatform());
    if (now.runswitch() != before.runswitch())
        emit runSwitchChanged(now.runswitch());
    if (now.servoboxclosed() != before.servoboxclosed())
        emit servoBoxClosedChanged(now.servoboxclosed());
    if (now.shortingpluginstalled() != before.shortingpluginstalled())
        emit shortingPlugChanged(now.shortingpluginstalled());
    if (now.stowpininholder() != before.stowpininholder())
        emit stowPinInHolderChanged(now.stowpininholder());
    if (now.systemokay() != before.systemokay())
        emit systemOkayChanged(now.systemokay());
    if (now.autostow() != before.autostow())
        emit autoStowStatusChanged(now.autostow());
    if (now.servomode() != before.servomode())
        emit servoModeChanged(now.servomode());

    for (int i = 0; i < kAxisCount; ++i)
        compareAxis(i);

    compareTrack();
    compareChannels();
    // The flags follow the field signals, so a slot on one of those still reads the old faults()
    // while status() is already new.
    updateFlags();
    appendHistory();

    // Sent for every status, changed or not, and last, so that a slot finds the flags and the
    // history up to date.
    emit statusReceived();
}

void StatusModel::compareAxis(int index)
{
    Q_D(StatusModel);
    const AxisStatus &now = axisOf(d->current, index);
    const AxisStatus &before = axisOf(d->previous, index);
    // The index is the enum's value, so Axis must number its axes 0 and 1 in the order of the
    // status entries.
    const Axis axis = static_cast<Axis>(index);

    if (now.modeactive() != before.modeactive())
        emit activeModeChanged(axis, now.modeactive());

    // The modes are compared one by one, so a single status can send several of these signals, for
    // example one for the mode left and one for the mode entered.
    const auto &state = now.modestate();
    const auto &oldState = before.modestate();
    if (state.standby() != oldState.standby())
        emit modeStateChanged(axis, AOM_Standby, state.standby());
    if (state.manual() != oldState.manual())
        emit modeStateChanged(axis, AOM_Manual, state.manual());
    if (state.search() != oldState.search())
        emit modeStateChanged(axis, AOM_Search, state.search());
    if (state.slave() != oldState.slave())
        emit modeStateChanged(axis, AOM_Slave, state.slave());
    if (state.track() != oldState.track())
        emit modeStateChanged(axis, AOM_Track, state.track());

    // The comparison is exact, with no tolerance: the smallest difference in a reading sends a
    // signal.
    if (now.positioncommand() != before.positioncommand())
        emit positionCommandChanged(axis, now.positioncommand());
    if (now.velocitycommand() != before.velocitycommand())
        emit velocityCommandChanged(axis, now.velocitycommand());
    // Validity and position travel together, so a listener can judge the position by the flag that
    // came with it.
    if (now.slavevalid() != before.slavevalid() || now.slaveposition() != before.slaveposition())
        emit slaveChanged(axis, now.slavevalid(), now.slaveposition());
    if (now.positionactual() != before.positionactual())
        emit positionActualChanged(axis, now.positionactual());
    if (now.velocityactual() != before.velocityactual())
        emit velocityActualChanged(axis, now.velocityactual());
    if (now.currentactual() != before.currentactual())
        emit currentActualChanged(axis, now.currentactual());
    if (now.positionencoder() != before.positionencoder())
        emit positionEncoderChanged(axis, now.positionencoder());
    if (now.softlimitmin() != before.softlimitmin())
        emit softLimitMinChanged(axis, now.softlimitmin());
    if (now.softlimitmax() != before.softlimitmax())
        emit softLimitMaxChanged(axis, now.softlimitmax());
    if (now.hardlimitmin() != before.hardlimitmin())
        emit hardLimitMinChanged(axis, now.hardlimitmin());
    if (now.hardlimitmax() != before.hardlimitmax())
        emit hardLimitMaxChanged(axis, now.hardlimitmax());
    if (now.autoacquireenabled() != before.autoacquireenabled())
        emit autoAcquireEnableChanged(axis, now.autoacquireenabled());
    if (now.safetorqueon() != before.safetorqueon())
        emit safeTorqueOnChanged(axis, now.safetorqueon());
    if (now.servohardwareenabled() != before.servohardwareenabled())
        emit servoHardwareEnabledChanged(axis, now.servohardwareenabled());
    if (now.servookay() != before.servookay())
        emit servoOkayChanged(axis, now.servookay());
    if (now.servopowerenabled() != before.servopowerenabled())
        emit servoPowerEnabledChanged(axis, now.servopowerenabled());
    if (now.servoready() != before.servoready())
        emit servoReadyChanged(axis, now.servoready());

    // Sends the complete new list, not the difference; an empty list means that the last code has
    // gone.
    if (!sameCodes(now.faultcodes(), before.faultcodes()))
        emit faultCodesChanged(axis, toVector(now.faultcodes()));
}

void StatusModel::compareTrack()
{
    Q_D(StatusModel);
    const TrackStatus &now = d->current.track();
    const TrackStatus &before = d->previous.track();

    if (now.autochannelselect() != before.autochannelselect())
        emit autoChannelSelectChanged(now.autochannelselect());
    if (now.autogainselect() != before.autogainselect())
        emit autoGainSelectChanged(now.autogainselect());

    // This signal and the three after it carry no values: a listener reads the new ones from
    // status(), which already holds them. Any one field that differs is enough to send the signal,
    // and several at once still send it once.
    const auto &mpc = now.multipathclip();
    const auto &oldMpc = before.multipathclip();
    if (mpc.enabled() != oldMpc.enabled() || mpc.active() != oldMpc.active() || mpc.angle() != oldMpc.angle())
        emit mpcChanged();

    const auto &rate = now.ratememory();
    const auto &oldRate = before.ratememory();
    if (rate.enabled() != oldRate.enabled() || rate.active() != oldRate.active()
        || rate.timeout() != oldRate.timeout())
        emit rateMemoryChanged();

    const auto &position = now.positionmemory();
    const auto &oldPosition = before.positionmemory();
    if (position.enabled() != oldPosition.enabled() || position.active() != oldPosition.active())
        emit positionMemoryChanged();

    const auto &overhead = now.overheadpass();
    const auto &oldOverhead = before.overheadpass();
    if (overhead.enabled() != oldOverhead.enabled() || overhead.active() != oldOverhead.active())
        emit overheadPassChanged();

    // Goes out before compareChannels() runs, so a listener may get an index beyond the channel
    // count it knows so far.
    if (now.activechannel() != before.activechannel())
        emit activeChannelChanged(now.activechannel());
}

void StatusModel::compareChannels()
{
    Q_D(StatusModel);
    const TrackStatus &now = d->current.track();
    const TrackStatus &before = d->previous.track();
    const int count = now.channels_size();

    // Channels are matched by position, which means little once the count differs, so all values
    // are sent afresh. The count goes first to let listeners make room: from 2 to 3 channels sends
    // the count 3, then the values of channels 0, 1 and 2. A drop to 0 sends the count alone.
    if (count != before.channels_size()) {
        emit channelCountChanged(count);
        for (int i = 0; i < count; ++i)
            emitChannel(i);
        return;
    }

    // The counts are equal here, so i is a good index into both lists.
    for (int i = 0; i < count; ++i) {
        const TrackChannelStatus &c = now.channels(i);
        const TrackChannelStatus &old = before.channels(i);
        if (c.frequencyband() != old.frequencyband())
            emit channelFrequencyBandChanged(i, QString::fromStdString(c.frequencyband()));
        if (c.frequency() != old.frequency())
            emit channelFrequencyChanged(i, c.frequency());
        if (c.beamwidth() != old.beamwidth())
            emit channelBeamwidthChanged(i, c.beamwidth());
        if (c.rssi() != old.rssi())
            emit channelRssiChanged(i, c.rssi());
        if (c.dqm() != old.dqm())
            emit channelDqmChanged(i, c.dqm());
        // Both parts of the error are sent when either changes, so a listener can replace the pair
        // as a whole.
        if (c.error().az() != old.error().az() || c.error().el() != old.error().el())
            emit channelErrorChanged(i, c.error().az(), c.error().el());
        if (c.issaturated() != old.issaturated())
            emit channelSaturatedChanged(i, c.issaturated());
        if (c.isacquired() != old.isacquired())
            emit channelAcquiredChanged(i, c.isacquired());
        if (c.inhysteresis() != old.inhysteresis())
            emit channelHysteresisActiveChanged(i, c.inhysteresis());
        if (c.strobesvalid() != old.strobesvalid())
            emit channelStrobesActiveChanged(i, c.strobesvalid());
        if (c.receiverconnected() != old.receiverconnected())
            emit channelReceiverConnectedChanged(i, c.receiverconnected());
    }
}

// Every value of one channel, after the channel count changed.
void StatusModel::emitChannel(int index)
{
    // Must cover the same signals as the loop in compareChannels(): one added there but not here
    // would leave listeners without its value after the count changes.
    Q_D(StatusModel);
    const TrackChannelStatus &c = d->current.track().channels(index);
    emit channelFrequencyBandChanged(index, QString::fromStdString(c.frequencyband()));
    emit channelFrequencyChanged(index, c.frequency());
    emit channelBeamwidthChanged(index, c.beamwidth());
    emit channelRssiChanged(index, c.rssi());
    emit channelDqmChanged(index, c.dqm());
    emit channelStrobesActiveChanged(index, c.strobesvalid());
    emit channelReceiverConnectedChanged(index, c.receiverconnected());
    emit channelErrorChanged(index, c.error().az(), c.error().el());
    emit channelSaturatedChanged(index, c.issaturated());
    emit channelAcquiredChanged(index, c.isacquired());
    emit channelHysteresisActiveChanged(index, c.inhysteresis());
}

void StatusModel::updateFlags()
{
    Q_D(StatusModel);
    const Status &s = d->current;
    // All of these must hold at once. The platform flag is the one that counts the other way
    // round: someone on the platform is a fault. If all is well but the run switch is off,
    // faults() becomes true.
    const bool healthy = s.safetycontrollerokay() && s.feedcontrollerokay() && s.servoboxclosed()
        && s.externalinterlocks() && s.shortingpluginstalled() && s.runswitch() && s.systemokay()
        && s.ethercatenabled() && !s.manonplatform() && axisOf(s, 0).servookay()
        && axisOf(s, 1).servookay();
    const bool faults = !healthy && !d->resetting;

    // No status sets warnings; they are only ever cleared here.
    if (d->warnings) {
        d->warnings = false;
        emit warningsChanged(false);
    }
    if (faults != d->faults) {
        // Stored before the signal, so a slot that calls faults() gets the new value.
        d->faults = faults;
        emit faultsChanged(faults);
    }
}

void StatusModel::appendHistory()
{
    Q_D(StatusModel);
    const Status &s = d->current;
    // Without channels nothing is added and nothing trimmed: the old points stay until a status
    // with channels comes or reset() clears them.
    if (s.track().channels_size() == 0)
        return;

    const qint64 time = s.time();
    // Keys are in seconds, statuses in milliseconds: a time of 45000 gives the key 45.0 and an
    // oldest key of 15.0. The range check below keeps the subtraction from overflowing for times
    // near the smallest qint64; those are reckoned in floating point instead.
    const double key = double(time) / 1000.0;
    // Computed from whole milliseconds, so a point exactly 30 s old keeps its
    // exact key and stays.
    const double oldest = time >= std::numeric_limits<qint64>::min() + kHistoryWindowMs
        ? double(time - kHistoryWindowMs) / 1000.0
        : key - kHistoryWindowMs / 1000.0;

    // All series are cut and extended with the same keys, so they keep the same number of points.
    for (int i = 0; i < HistorySeriesCount; ++i) {
        QCPGraphDataContainer &series = *d->history[static_cast<size_t>(i)];
        // After the controller's clock stepped back, what came after this
        // time goes: the history ends at the newest status.
        series.removeAfter(key);
        // With points at 10, 11 and 12 s, a status at 10.5 s leaves 10 and 10.5. Points with an
        // equal key are not removed above, so two statuses of the same time leave two points
        // there. Nothing later is left by now, so the new point goes at the end.
        series.add(QCPGraphData(key, d->extractors[static_cast<size_t>(i)](s)));
        // Trimming with each new point bounds the history by time, not by number of points: it
        // holds whatever arrived in the last 30 s of controller time.
        series.removeBefore(oldest);
    }
}

} // namespace Veltrane
