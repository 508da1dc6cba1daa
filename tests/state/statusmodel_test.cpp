/*
 * Checks how StatusModel turns incoming statuses into change signals, a fault flag and the history
 * series. A SignalRecorder connected to the model's signals writes the emissions down as text, and
 * the tests compare whole lists, so a lost, extra or misplaced signal fails. The helpers build
 * statuses and the matching expected texts from the same numbers, so a change to one side needs
 * the same change on the other. The model compares a status with the one before it; tests
 * therefore feed a base, clear the recorder and then feed the change they measure.
 */
#include "state/statusmodel.h"

#include "signalrecorder.h"
#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <qcustomplot.h>

#include <QMetaType>
#include <QScopedPointer>
#include <QTest>
#include <QThread>

#include <functional>

namespace pb = Veltrane::Norvastile::Proto::Status;
using Veltrane::StatusModel;
using Veltrane::Test::SignalRecorder;

namespace {

const QString kReceived = QStringLiteral("statusReceived()");

void watchAll(SignalRecorder &r, StatusModel *m)
{
// Builds the member pointer and the recorded name from one token, so the two cannot differ.
#define WATCH(signal) r.watch(m, &StatusModel::signal, #signal)
    WATCH(controllerStatusChanged);
    WATCH(statusReceived);
    WATCH(timeTick);
    WATCH(timeChanged);
    WATCH(timeSynchronizedChanged);
    WATCH(timeValidChanged);
    WATCH(warningsChanged);
    WATCH(faultsChanged);
    WATCH(safetyControllerOkayChanged);
    WATCH(feedControllerOkayChanged);
    WATCH(servoPowerEnableChanged);
    WATCH(autoStowEnabledChanged);
    WATCH(ethercatEnabledChanged);
    WATCH(externalInterlocksChanged);
    WATCH(manOnPlatformChanged);
    WATCH(runSwitchChanged);
    WATCH(servoBoxClosedChanged);
    WATCH(shortingPlugChanged);
    WATCH(stowPinInHolderChanged);
    WATCH(systemOkayChanged);
    WATCH(servoModeChanged);
    WATCH(activeModeChanged);
    WATCH(modeStateChanged);
    WATCH(positionCommandChanged);
    WATCH(positionActualChanged);
    WATCH(positionEncoderChanged);
    WATCH(velocityCommandChanged);
    WATCH(velocityActualChanged);
    WATCH(currentActualChanged);
    WATCH(slaveChanged);
    WATCH(softLimitMinChanged);
    WATCH(softLimitMaxChanged);
    WATCH(hardLimitMinChanged);
    WATCH(hardLimitMaxChanged);
    WATCH(autoAcquireEnableChanged);
    WATCH(safeTorqueOnChanged);
    WATCH(servoHardwareEnabledChanged);
    WATCH(servoOkayChanged);
    WATCH(servoPowerEnabledChanged);
    WATCH(servoReadyChanged);
    WATCH(faultCodesChanged);
    WATCH(autoStowStatusChanged);
    WATCH(autoChannelSelectChanged);
    WATCH(autoGainSelectChanged);
    WATCH(mpcChanged);
    WATCH(rateMemoryChanged);
    WATCH(positionMemoryChanged);
    WATCH(overheadPassChanged);
    WATCH(activeChannelChanged);
    WATCH(channelCountChanged);
    WATCH(channelFrequencyBandChanged);
    WATCH(channelFrequencyChanged);
    WATCH(channelBeamwidthChanged);
    WATCH(channelRssiChanged);
    WATCH(channelDqmChanged);
    WATCH(channelErrorChanged);
    WATCH(channelSaturatedChanged);
    WATCH(channelAcquiredChanged);
    WATCH(channelHysteresisActiveChanged);
    WATCH(channelStrobesActiveChanged);
    WATCH(channelReceiverConnectedChanged);
#undef WATCH
    // A signal added to the model without a line above fails here. The failure is fatal and
    // happens during SetUp, so the test body does not run with an incomplete recorder.
    ASSERT_EQ(r.watched(), Veltrane::Test::declaredSignalCount(StatusModel::staticMetaObject));
}

// Uses the same conversion as SignalRecorder::text does for a double, so expected and recorded
// numbers are rounded alike.
QString n(double value)
{
    return QString::number(value);
}

// Every fault term good, both axes servo okay.
pb::Status healthy(qint64 time = 1000)
{
    // manonplatform is left out on purpose: it is the one term for which true means a fault. The
    // axis entries have to be present, because an axis that is absent reads as a servo that is not
    // okay.
    pb::Status s;
    s.set_time(time);
    s.set_safetycontrollerokay(true);
    s.set_feedcontrollerokay(true);
    s.set_servoboxclosed(true);
    s.set_externalinterlocks(true);
    s.set_shortingpluginstalled(true);
    s.set_runswitch(true);
    s.set_systemokay(true);
    s.set_ethercatenabled(true);
    for (int i = 0; i < 2; ++i)
        s.add_axis()->set_servookay(true);
    return s;
}

// The history takes points only from a status that has a channel, so the history tests start from
// this one instead of healthy().
pb::Status withChannel(qint64 time)
{
    pb::Status s = healthy(time);
    s.mutable_track()->add_channels();
    return s;
}

// Channel j with every compared value away from its default.
void fillChannel(pb::TrackChannelStatus *c, int j)
{
    // Differs from the index j on purpose: the signals carry the position in the list, so channel
    // 1 is announced as 1 and not as 8.
    c->set_channel(7 + j);
    c->set_frequencyband(QStringLiteral("Band %1").arg(j).toStdString());
    c->set_frequency(2200.5 + j);
    c->set_beamwidth(1.5 + j);
    // The fractions used here are exact in binary, so -60.25 + 1 prints as -59.25 with no rounding
    // noise.
    c->set_rssi(-60.25 + j);
    c->set_dqm(0.5 + j);
    c->mutable_error()->set_az(0.125 + j);
    c->mutable_error()->set_el(-0.25 - j);
    c->set_issaturated(true);
    c->set_isacquired(true);
    c->set_inhysteresis(true);
    c->set_strobesvalid(true);
    c->set_receiverconnected(true);
    // From here on the values have no change signal; if one of them caused a signal, the full
    // expected lists would no longer match.
    c->set_enabled(true);
    c->mutable_dynamicbandwidth()->set_az(3.0);
    c->mutable_dynamicsestimate()->set_el(4.0);
}

// Axis i with every compared value away from its default; numbers start at b.
void fillAxis(pb::AxisStatus *a, int i, int b)
{
    a->set_axis(static_cast<Veltrane::Axis>(i));
    // The axes get different modes, so a mix-up between them shows in the expected text.
    a->set_modeactive(i == 0 ? Veltrane::AOM_Track : Veltrane::AOM_Search);
    // Even the inactive state is announced as 1, so it differs from the state the model starts
    // with.
    a->mutable_modestate()->set_standby(Veltrane::AOMS_Inactive);
    a->mutable_modestate()->set_manual(Veltrane::AOMS_Transition);
    a->mutable_modestate()->set_search(Veltrane::AOMS_Active);
    a->mutable_modestate()->set_slave(Veltrane::AOMS_Acquire);
    a->mutable_modestate()->set_track(Veltrane::AOMS_Active);
    // The numbers do not repeat: b = 10 gives 11 to 19 and b = 20 gives 21 to 29, so a swapped
    // field or axis shows at once.
    a->set_positioncommand(b + 1);
    a->set_positionactual(b + 2);
    a->set_velocitycommand(b + 3);
    a->set_velocityactual(b + 4);
    a->set_currentactual(b + 5);
    a->set_positionencoder(b + 6);
    a->set_slavevalid(true);
    a->set_slaveposition(b + 7);
    a->set_softlimitmin(true);
    a->set_softlimitmax(true);
    a->set_hardlimitmin(true);
    a->set_hardlimitmax(true);
    a->set_autoacquireenabled(true);
    a->set_safetorqueon(true);
    a->set_servohardwareenabled(true);
    a->set_servookay(true);
    a->set_servopowerenabled(true);
    a->set_servoready(true);
    a->add_faultcodes(b + 8);
    a->add_faultcodes(b + 9);
    // These three have no signal of their own, and axisSignals() therefore leaves them out.
    a->set_accelactual(b + 0.5);
    a->set_positionoffset(b + 0.25);
    a->set_positionstabilized(b + 0.75);
}

// Every value of the status away from its default; faulted (man on platform).
pb::Status full()
{
    pb::Status s;
    // Coming from time 0 this also enters a new whole second, so timeTick is expected along with
    // timeChanged.
    s.set_time(5500);
    s.set_safetycontrollerokay(true);
    s.set_feedcontrollerokay(true);
    s.set_servopowerenabled(true);
    s.set_autostowenabled(true);
    s.set_ethercatenabled(true);
    s.set_externalinterlocks(true);
    s.set_manonplatform(true);
    s.set_runswitch(true);
    s.set_servoboxclosed(true);
    s.set_shortingpluginstalled(true);
    s.set_stowpininholder(true);
    s.set_systemokay(true);
    s.set_servomode(Veltrane::SM_On);
    s.set_timesynchronized(true);
    s.set_timevalid(true);
    s.set_autostow(Veltrane::AS_Stowed);
    fillAxis(s.add_axis(), 0, 10);
    fillAxis(s.add_axis(), 1, 20);
    pb::TrackStatus *t = s.mutable_track();
    t->set_autochannelselect(true);
    t->set_autogainselect(true);
    // Of each of these four messages one field is set; that is enough for its signal, which
    // carries no arguments.
    t->mutable_multipathclip()->set_enabled(true);
    t->mutable_ratememory()->set_active(true);
    t->mutable_positionmemory()->set_enabled(true);
    t->mutable_overheadpass()->set_active(true);
    // Needs the second channel added below, as the index counts from 0.
    t->set_activechannel(1);
    fillChannel(t->add_channels(), 0);
    fillChannel(t->add_channels(), 1);
    return s;
}

// Expected texts for an axis filled by fillAxis() with the same i and b. They stand in the order
// of emission, which is not the order of the setters: both commands and the slave value come
// before the actual values.
QStringList axisSignals(int i, int b, int mode)
{
    QStringList e;
    const QString a = QString::number(i);
    e << QStringLiteral("activeModeChanged(%1,%2)").arg(a).arg(mode)
      // (mode, state): standby, manual, search (AOM_Search 4), slave (AOM_Slave 3), track
      << QStringLiteral("modeStateChanged(%1,1,1)").arg(a) << QStringLiteral("modeStateChanged(%1,2,2)").arg(a)
      << QStringLiteral("modeStateChanged(%1,4,3)").arg(a) << QStringLiteral("modeStateChanged(%1,3,4)").arg(a)
      << QStringLiteral("modeStateChanged(%1,5,3)").arg(a)
      << QStringLiteral("positionCommandChanged(%1,%2)").arg(a).arg(b + 1)
      << QStringLiteral("velocityCommandChanged(%1,%2)").arg(a).arg(b + 3)
      << QStringLiteral("slaveChanged(%1,true,%2)").arg(a).arg(b + 7)
      << QStringLiteral("positionActualChanged(%1,%2)").arg(a).arg(b + 2)
      << QStringLiteral("velocityActualChanged(%1,%2)").arg(a).arg(b + 4)
      << QStringLiteral("currentActualChanged(%1,%2)").arg(a).arg(b + 5)
      << QStringLiteral("positionEncoderChanged(%1,%2)").arg(a).arg(b + 6);
    // These flags share one form, so the order of the names is what matters here.
    for (const char *name : {"softLimitMinChanged", "softLimitMaxChanged", "hardLimitMinChanged",
                             "hardLimitMaxChanged", "autoAcquireEnableChanged", "safeTorqueOnChanged",
                             "servoHardwareEnabledChanged", "servoOkayChanged", "servoPowerEnabledChanged",
                             "servoReadyChanged"})
        e << QStringLiteral("%1(%2,true)").arg(QLatin1String(name), a);
    // The codes come last in an axis and as one list: b = 10 gives "faultCodesChanged(0,[18 19])".
    e << QStringLiteral("faultCodesChanged(%1,[%2 %3])").arg(a).arg(b + 8).arg(b + 9);
    return e;
}

// All eleven values of channel j, in the order used when the channel count changes.
QStringList everyChannelSignal(int j)
{
    const QString c = QString::number(j);
    // The strobe and receiver flags stand before the error here. When single values are compared
    // they come last, so this list cannot serve ChannelChangesFollowTheComparisonOrder.
    return {
        QStringLiteral("channelFrequencyBandChanged(%1,Band %1)").arg(c),
        QStringLiteral("channelFrequencyChanged(%1,%2)").arg(c, n(2200.5 + j)),
        QStringLiteral("channelBeamwidthChanged(%1,%2)").arg(c, n(1.5 + j)),
        QStringLiteral("channelRssiChanged(%1,%2)").arg(c, n(-60.25 + j)),
        QStringLiteral("channelDqmChanged(%1,%2)").arg(c, n(0.5 + j)),
        QStringLiteral("channelStrobesActiveChanged(%1,true)").arg(c),
        QStringLiteral("channelReceiverConnectedChanged(%1,true)").arg(c),
        QStringLiteral("channelErrorChanged(%1,%2,%3)").arg(c, n(0.125 + j), n(-0.25 - j)),
        QStringLiteral("channelSaturatedChanged(%1,true)").arg(c),
        QStringLiteral("channelAcquiredChanged(%1,true)").arg(c),
        QStringLiteral("channelHysteresisActiveChanged(%1,true)").arg(c),
    };
}

class StatusModelTest : public ::testing::Test
{
protected:
    // The recorder has to be connected before the first status, or the signals of that status
    // would be lost.
    void SetUp() override { watchAll(recorder, &model); }

    // Calls the slot directly, so the signals have been recorded by the time it returns.
    void feed(const pb::Status &s) { model.onStatus(s); }

    // Signals of one status, after the model took base.
    QStringList change(const pb::Status &base, const pb::Status &next)
    {
        // Feeding base also undoes whatever an earlier case left in the model, so cases in a loop
        // do not depend on each other.
        feed(base);
        recorder.clear();
        feed(next);
        return recorder.entries();
    }

    // The index must lie in the range of the series; outside it historyData() gives null, which
    // must not be dereferenced.
    QCPGraphDataContainer &series(int index) { return *model.historyData(index); }

    StatusModel model;
    SignalRecorder recorder;
};

} // namespace

TEST_F(StatusModelTest, StartsFromTheDefaultStatusWithoutFaults)
{
    const pb::Status &s = model.status();
    // Both axes exist before a controller has sent anything, so readers can use axis(0) and
    // axis(1) from the start.
    EXPECT_EQ(s.axis_size(), 2);
    EXPECT_EQ(s.time(), 0);
    EXPECT_EQ(s.track().channels_size(), 0);
    // No controller is not a faulted one.
    EXPECT_FALSE(model.faults());
    EXPECT_FALSE(model.warnings());
    EXPECT_FALSE(model.hasControllerStatus());
    // The containers exist, though empty, before the first status, so a plot can be attached
    // early.
    for (int i = 0; i < StatusModel::HistorySeriesCount; ++i) {
        ASSERT_TRUE(model.historyData(i)) << i;
        EXPECT_TRUE(model.historyData(i)->isEmpty()) << i;
    }
    EXPECT_FALSE(model.historyData(-1));
    EXPECT_FALSE(model.historyData(StatusModel::HistorySeriesCount));
}

TEST_F(StatusModelTest, EveryChangeIsAnnouncedInOrder)
{
    // The model is still at its defaults, so each compared value of this status counts as changed.
    feed(full());

    QStringList expected{
        "controllerStatusChanged(true)",
        "timeTick(5500)",
        "timeChanged(5500)",
        "timeSynchronizedChanged(true)",
        "timeValidChanged(true)",
        "safetyControllerOkayChanged(true)",
        "feedControllerOkayChanged(true)",
        "servoPowerEnableChanged(true)",
        "autoStowEnabledChanged(true)",
        "ethercatEnabledChanged(true)",
        "externalInterlocksChanged(true)",
        "manOnPlatformChanged(true)",
        "runSwitchChanged(true)",
        "servoBoxClosedChanged(true)",
        "shortingPlugChanged(true)",
        "stowPinInHolderChanged(true)",
        "systemOkayChanged(true)",
        "autoStowStatusChanged(4)",
        "servoModeChanged(3)",
    };
    expected << axisSignals(0, 10, Veltrane::AOM_Track) << axisSignals(1, 20, Veltrane::AOM_Search);
    expected << "autoChannelSelectChanged(true)"
             << "autoGainSelectChanged(true)"
             << "mpcChanged()"
             << "rateMemoryChanged()"
             << "positionMemoryChanged()"
             << "overheadPassChanged()"
             << "activeChannelChanged(1)"
             << "channelCountChanged(2)";
    // The fault flag follows the values it is derived from, and statusReceived closes the list:
    // whoever listens to it can rely on the other signals having gone out.
    expected << everyChannelSignal(0) << everyChannelSignal(1) << "faultsChanged(true)" << kReceived;

    EXPECT_EQ(recorder.entries(), expected);
    EXPECT_TRUE(model.faults());
    EXPECT_EQ(model.status().time(), 5500);
}

TEST_F(StatusModelTest, IdenticalStatusOnlyAnnouncesItsArrival)
{
    feed(full());
    recorder.clear();
    // A newly built message with equal content: the comparison goes by value, and the unchanged
    // time gives neither timeTick nor timeChanged.
    feed(full());

    EXPECT_EQ(recorder.entries(), QStringList{kReceived});
    // The history still takes the point.
    for (int i = 0; i < StatusModel::HistorySeriesCount; ++i)
        EXPECT_EQ(series(i).size(), 2) << i;
}

TEST_F(StatusModelTest, ChannelChangesFollowTheComparisonOrder)
{
    // Both statuses have two channels, so the count stays the same and the values are compared one
    // by one. Channel 0 is equal in both and must stay silent.
    pb::Status base = healthy();
    base.mutable_track()->add_channels();
    base.mutable_track()->add_channels();
    pb::Status next = base;
    fillChannel(next.mutable_track()->mutable_channels(1), 1);

    const QStringList expected{
        "channelFrequencyBandChanged(1,Band 1)",
        "channelFrequencyChanged(1,2201.5)",
        "channelBeamwidthChanged(1,2.5)",
        "channelRssiChanged(1,-59.25)",
        "channelDqmChanged(1,1.5)",
        "channelErrorChanged(1,1.125,-1.25)",
        "channelSaturatedChanged(1,true)",
        "channelAcquiredChanged(1,true)",
        "channelHysteresisActiveChanged(1,true)",
        "channelStrobesActiveChanged(1,true)",
        "channelReceiverConnectedChanged(1,true)",
        kReceived,
    };
    EXPECT_EQ(change(base, next), expected);
}

TEST_F(StatusModelTest, ChannelCountChangeAnnouncesEveryChannel)
{
    pb::Status one = healthy();
    fillChannel(one.mutable_track()->add_channels(), 0);
    pb::Status two = one;
    fillChannel(two.mutable_track()->add_channels(), 1);

    // Channel 0 did not change, yet all of its values are announced again.
    QStringList expected{"channelCountChanged(2)"};
    expected << everyChannelSignal(0) << everyChannelSignal(1) << kReceived;
    EXPECT_EQ(change(one, two), expected);

    // With no channels left there are no values to announce, so the count stands alone. The time
    // is the same 1000, which keeps the time signals out.
    pb::Status none = healthy();
    EXPECT_EQ(change(two, none), (QStringList{"channelCountChanged(0)", kReceived}));
}

TEST_F(StatusModelTest, EachValueHasItsOwnSignal)
{
    struct Case
    {
        const char *name;
        std::function<void(pb::Status &)> edit;
        QStringList expected;
    };
    // Each case edits a copy of the base and lists the signals it expects; the loop adds the
    // closing statusReceived, so it is not repeated in the table.
    const Case cases[] = {
        {"controller servo power", [](pb::Status &s) { s.set_servopowerenabled(true); },
         {"servoPowerEnableChanged(true)"}},
        {"axis servo power", [](pb::Status &s) { s.mutable_axis(1)->set_servopowerenabled(true); },
         {"servoPowerEnabledChanged(1,true)"}},
        {"slave valid alone", [](pb::Status &s) { s.mutable_axis(0)->set_slavevalid(true); },
         {"slaveChanged(0,true,0)"}},
        {"slave position alone", [](pb::Status &s) { s.mutable_axis(1)->set_slaveposition(12.5); },
         {"slaveChanged(1,false,12.5)"}},
        {"search mode state",
         [](pb::Status &s) { s.mutable_axis(0)->mutable_modestate()->set_search(Veltrane::AOMS_Active); },
         {"modeStateChanged(0,4,3)"}},
        {"time synchronized", [](pb::Status &s) { s.set_timesynchronized(true); },
         {"timeSynchronizedChanged(true)"}},
        {"multipath clip angle", [](pb::Status &s) { s.mutable_track()->mutable_multipathclip()->set_angle(3.0); },
         {"mpcChanged()"}},
        {"rate memory timeout", [](pb::Status &s) { s.mutable_track()->mutable_ratememory()->set_timeout(2.0); },
         {"rateMemoryChanged()"}},
        {"position memory active",
         [](pb::Status &s) { s.mutable_track()->mutable_positionmemory()->set_active(true); },
         {"positionMemoryChanged()"}},
        {"overhead pass enabled",
         [](pb::Status &s) { s.mutable_track()->mutable_overheadpass()->set_enabled(true); },
         {"overheadPassChanged()"}},
        {"error elevation alone",
         [](pb::Status &s) { s.mutable_track()->mutable_channels(0)->mutable_error()->set_el(0.5); },
         {"channelErrorChanged(0,0,0.5)"}},
        {"values that have no signal",
         [](pb::Status &s) {
             pb::AxisStatus *a = s.mutable_axis(0);
             a->set_accelactual(1.0);
             a->set_positionoffset(2.0);
             a->set_positionstabilized(3.0);
             // The axis number inside the entry is not compared. Signals take the axis from the
             // position in the list, so this edit must not move them to the other axis.
             a->set_axis(Veltrane::El);
             pb::TrackChannelStatus *c = s.mutable_track()->mutable_channels(0);
             c->set_channel(4);
             c->set_enabled(true);
             c->mutable_dynamicbandwidth()->set_az(1.0);
             c->mutable_dynamicsestimate()->set_el(1.0);
         },
         {}},
    };

    // Holds one default channel, which the cases that edit channel 0 need. The loop edits copies,
    // so the base stays as it is.
    const pb::Status base = withChannel(2000);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        pb::Status next = base;
        c.edit(next);
        QStringList expected = c.expected;
        expected << kReceived;
        EXPECT_EQ(change(base, next), expected);
    }
}

TEST_F(StatusModelTest, FaultCodesAreComparedAsLists)
{
    struct Case
    {
        QVector<int> before;
        QVector<int> after;
        QStringList expected;
    };
    // Length alone does not decide: {1, 2} to {1, 3} and the reordered {2, 1} both count as
    // changes. A list that becomes empty is announced as "[]".
    const Case cases[] = {
        {{7}, {}, {"faultCodesChanged(0,[])"}},
        {{}, {5}, {"faultCodesChanged(0,[5])"}},
        {{1, 2}, {1, 3}, {"faultCodesChanged(0,[1 3])"}},
        {{1, 2}, {2, 1}, {"faultCodesChanged(0,[2 1])"}},
        {{1, 2}, {1, 2, 3}, {"faultCodesChanged(0,[1 2 3])"}},
        {{1, 2}, {1, 2}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((SignalRecorder::text(c.before) + " -> " + SignalRecorder::text(c.after)).toStdString());
        pb::Status before = healthy();
        pb::Status after = healthy();
        // The codes go to axis 0 in both statuses, which is why the expected texts start with 0.
        for (int code : c.before)
            before.mutable_axis(0)->add_faultcodes(code);
        for (int code : c.after)
            after.mutable_axis(0)->add_faultcodes(code);
        QStringList expected = c.expected;
        expected << kReceived;
        EXPECT_EQ(change(before, after), expected);
    }
}

TEST_F(StatusModelTest, TimeTicksOnEveryNewWholeSecond)
{
    struct Case
    {
        qint64 before;
        qint64 after;
        bool tick;
        bool changed;
    };
    // A tick is due when time / 1000 changes: 1999 to 2000 goes from 1 to 2, while 2000 to 2999
    // stays at 2. A step back ticks as well, and a jump over several seconds ticks once. The last
    // case does not fit in 32 bits.
    const Case cases[] = {
        {1999, 2000, true, true},   {2000, 2999, false, true}, {2000, 2000, false, false},
        {2999, 3000, true, true},   {2000, 1999, true, true},  {1000, 5000, true, true},
        {1700000000999, 1700000001000, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 -> %2").arg(c.before).arg(c.after).toStdString());
        // This sets the time to compare with; its own signals are cleared before the second
        // status.
        feed(healthy(c.before));
        recorder.clear();
        feed(healthy(c.after));
        QStringList expected;
        if (c.tick)
            expected << QStringLiteral("timeTick(%1)").arg(c.after);
        if (c.changed)
            expected << QStringLiteral("timeChanged(%1)").arg(c.after);
        // The filter keeps the order, so a tick has to come before the change of time.
        EXPECT_EQ(recorder.only({"timeTick", "timeChanged"}), expected);
    }
}

TEST_F(StatusModelTest, FaultFlagFollowsEachOfItsTerms)
{
    feed(healthy());
    EXPECT_FALSE(model.faults());

    struct Case
    {
        const char *name;
        std::function<void(pb::Status &)> edit;
        bool faulted;
    };
    // Each of the first cases spoils one term of a healthy status, which shows that a single bad
    // term is enough to raise the flag.
    const Case cases[] = {
        {"safety controller", [](pb::Status &s) { s.set_safetycontrollerokay(false); }, true},
        {"feed controller", [](pb::Status &s) { s.set_feedcontrollerokay(false); }, true},
        {"servo box open", [](pb::Status &s) { s.set_servoboxclosed(false); }, true},
        {"external interlocks", [](pb::Status &s) { s.set_externalinterlocks(false); }, true},
        {"shorting plug", [](pb::Status &s) { s.set_shortingpluginstalled(false); }, true},
        {"run switch", [](pb::Status &s) { s.set_runswitch(false); }, true},
        {"system", [](pb::Status &s) { s.set_systemokay(false); }, true},
        {"ethercat", [](pb::Status &s) { s.set_ethercatenabled(false); }, true},
        {"man on platform", [](pb::Status &s) { s.set_manonplatform(true); }, true},
        {"azimuth servo", [](pb::Status &s) { s.mutable_axis(0)->set_servookay(false); }, true},
        {"elevation servo", [](pb::Status &s) { s.mutable_axis(1)->set_servookay(false); }, true},
        {"no axis entries", [](pb::Status &s) { s.clear_axis(); }, true},
        {"values outside the rule",
         [](pb::Status &s) {
             s.set_servopowerenabled(true);
             s.set_autostowenabled(true);
             s.set_stowpininholder(true);
             s.mutable_axis(0)->set_hardlimitmax(true);
             s.mutable_axis(1)->set_servoready(false);
             // A third axis is not part of the rule: the flag looks at the first two entries, so
             // this servo does not raise it.
             s.add_axis()->set_servookay(false);
         },
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        pb::Status next = healthy();
        c.edit(next);
        recorder.clear();
        feed(next);
        // The same status again: the flag is announced when it changes, so faultsChanged(true) may
        // appear once and not twice.
        feed(next);
        EXPECT_EQ(model.faults(), c.faulted);
        const QStringList raised = c.faulted ? QStringList{"faultsChanged(true)"} : QStringList();
        EXPECT_EQ(recorder.only({"faultsChanged"}), raised);

        // Going back to healthy has to clear the flag, with one signal if it was raised and none
        // if it was not. It also prepares the next case.
        recorder.clear();
        feed(healthy());
        EXPECT_FALSE(model.faults());
        const QStringList cleared = c.faulted ? QStringList{"faultsChanged(false)"} : QStringList();
        EXPECT_EQ(recorder.only({"faultsChanged"}), cleared);
        EXPECT_FALSE(model.warnings());
    }
    EXPECT_EQ(recorder.only({"warningsChanged"}), QStringList());
}

TEST_F(StatusModelTest, HistorySeriesTakeTheirValues)
{
    pb::Status s = healthy(1700000000500);
    // Gives 1 to 5 for axis 0 and 11 to 15 for axis 1, so each axis series has its own value.
    for (int i = 0; i < 2; ++i) {
        pb::AxisStatus *a = s.mutable_axis(i);
        const double b = 10.0 * i;
        a->set_positioncommand(b + 1);
        a->set_positionactual(b + 2);
        a->set_velocitycommand(b + 3);
        a->set_velocityactual(b + 4);
        a->set_currentactual(b + 5);
    }
    pb::TrackStatus *t = s.mutable_track();
    // A channel that is not the active one. Its 100 and -1 must not appear in the series, which
    // follow activechannel and not the first entry.
    pb::TrackChannelStatus *other = t->add_channels();
    other->mutable_error()->set_az(100.0);
    other->set_rssi(-1.0);
    pb::TrackChannelStatus *active = t->add_channels();
    active->mutable_error()->set_az(3.0);
    active->mutable_error()->set_el(-4.0);
    active->mutable_dynamicbandwidth()->set_az(6.0);
    active->mutable_dynamicbandwidth()->set_el(7.0);
    active->mutable_dynamicsestimate()->set_az(8.0);
    active->mutable_dynamicsestimate()->set_el(9.0);
    active->set_rssi(-50.5);
    t->set_activechannel(1);
    feed(s);

    // The first ten series are pairs of axis 0 and axis 1. Then come the error of the active
    // channel, 3 and -4, and its length: sqrt(9 + 16) = 5, which no setter gave. The two
    // bandwidths, the two estimates and the signal strength follow.
    const double expected[StatusModel::HistorySeriesCount] = {1, 11, 2, 12, 3, 13, 4, 14, 5,
                                                              15, 3, -4, 5, 6, 7, 8, 9, -50.5};
    for (int i = 0; i < StatusModel::HistorySeriesCount; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(series(i).size(), 1);
        // The status time is in milliseconds and the key in seconds: 1700000000500 becomes
        // 1700000000.5, which a double holds exactly.
        EXPECT_EQ(series(i).constBegin()->key, 1700000000.5);
        EXPECT_EQ(series(i).constBegin()->value, expected[i]);
    }
}

TEST_F(StatusModelTest, StatusWithoutChannelsAddsNoHistory)
{
    // Without a channel no point is added at all, not even to the axis series, though this status
    // does carry a position.
    pb::Status s = healthy(4000);
    s.mutable_axis(0)->set_positionactual(12.0);
    feed(s);
    for (int i = 0; i < StatusModel::HistorySeriesCount; ++i)
        EXPECT_TRUE(series(i).isEmpty()) << i;
}

TEST_F(StatusModelTest, HistoryKeepsThirtySecondsOfControllerTime)
{
    // The time has a fraction of a second, so rounding the keys to whole seconds would be noticed.
    const qint64 base = 1700000000123;
    auto firstKey = [this](int i) { return series(i).constBegin()->key; };
    // Divides in double so that the expected keys can be compared for equality with the stored
    // ones.
    auto key = [](qint64 ms) { return double(ms) / 1000.0; };

    // Gives 31 points, the first exactly 30000 ms older than the last.
    for (qint64 k = 0; k <= 30; ++k)
        feed(withChannel(base + k * 1000));
    for (int i = 0; i < StatusModel::HistorySeriesCount; ++i) {
        SCOPED_TRACE(i);
        // The point exactly 30 s old stays.
        EXPECT_EQ(series(i).size(), 31);
        EXPECT_EQ(firstKey(i), key(base));
    }

    // One millisecond more makes the first point 30001 ms old, so it goes. One point leaves and
    // one comes, hence still 31, now starting at base + 1000.
    feed(withChannel(base + 30001));
    for (int i = 0; i < StatusModel::HistorySeriesCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(series(i).size(), 31);
        EXPECT_EQ(firstKey(i), key(base + 1000));
    }

    qint64 last = 0;
    // Runs long enough to push out the points fed before it. At the end the window reaches from
    // base + 31000 to base + 61000 in steps of 100 ms, which is 300 steps and 301 points.
    for (qint64 t = base + 30100; t <= base + 61000; t += 100) {
        feed(withChannel(t));
        last = t;
    }
    for (int i = 0; i < StatusModel::HistorySeriesCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(firstKey(i), key(last - 30000));
        EXPECT_EQ((series(i).constEnd() - 1)->key, key(last));
        EXPECT_EQ(series(i).size(), 301);
    }
}

TEST_F(StatusModelTest, ResetReturnsToTheDefaultStatus)
{
    // Taken before the first status and compared after the reset: the containers must be emptied
    // in place, not replaced.
    const QSharedPointer<QCPGraphDataContainer> first = model.historyData(0);
    feed(healthy(12345));
    feed(full());
    EXPECT_TRUE(model.hasControllerStatus());
    recorder.clear();

    model.reset();
    EXPECT_FALSE(model.hasControllerStatus()); // the default status is nobody's
    const QStringList entries = recorder.entries();
    // The slices below take the first three and the last two entries, so a much shorter list has
    // to stop the test here.
    ASSERT_GE(entries.size(), 4);
    // Going from 5500 back to 0 changes the whole second, so the reset ticks too.
    EXPECT_EQ(entries.mid(0, 3),
              (QStringList{"controllerStatusChanged(false)", "timeTick(0)", "timeChanged(0)"}));
    // Position 22 of axis 1 falls back to 0: the reset announces its changes like those of a
    // normal status.
    EXPECT_TRUE(entries.contains("positionActualChanged(1,0)"));
    EXPECT_TRUE(entries.contains("faultCodesChanged(0,[])"));
    EXPECT_TRUE(entries.contains("channelCountChanged(0)"));
    // The faults of the last status fall; the default status raises none.
    EXPECT_EQ(entries.mid(entries.size() - 2), (QStringList{"faultsChanged(false)", kReceived}));
    EXPECT_EQ(recorder.only({"faultsChanged", "warningsChanged"}), QStringList{"faultsChanged(false)"});

    const pb::Status &s = model.status();
    EXPECT_EQ(s.time(), 0);
    ASSERT_EQ(s.axis_size(), 2);
    EXPECT_EQ(s.axis(0).positionactual(), 0.0);
    EXPECT_EQ(s.track().channels_size(), 0);
    EXPECT_FALSE(model.faults());
    for (int i = 0; i < StatusModel::HistorySeriesCount; ++i)
        EXPECT_TRUE(series(i).isEmpty()) << i;
    // The plots keep drawing the same containers.
    EXPECT_EQ(model.historyData(0), first);

    // A second reset finds the default status already in place, so nothing has changed and just
    // the arrival is announced.
    recorder.clear();
    model.reset();
    EXPECT_EQ(recorder.entries(), QStringList{kReceived});
    EXPECT_FALSE(model.faults());

    // The first status after a reset sets the flag again.
    feed(full());
    EXPECT_TRUE(model.faults());
    EXPECT_TRUE(model.hasControllerStatus());
    EXPECT_EQ(recorder.only({"faultsChanged"}), QStringList{"faultsChanged(true)"});
}

// Whether the status is the controller's changes at its first status and at
// the reset, announced before the status's own change signals.
TEST_F(StatusModelTest, ControllerStatusChangeIsAnnouncedFirst)
{
    QStringList order;
    // Reads the time inside the slot: the new status must already be stored when the signal goes
    // out, so a listener does not see the old one.
    QObject::connect(&model, &StatusModel::controllerStatusChanged, &model, [&](bool known) {
        order << QStringLiteral("known(%1) time %2").arg(known).arg(model.status().time());
    });
    QObject::connect(&model, &StatusModel::timeChanged, &model, [&](int64_t) { order << QStringLiteral("time"); });
    feed(healthy(1000));
    feed(healthy(2000));
    model.reset();
    model.reset();
    // The first status gives both entries and the second only its time. The first reset gives both
    // again, and the last one changes nothing and adds no entry.
    EXPECT_EQ(order, (QStringList{"known(1) time 1000", "time", "time", "known(0) time 0", "time"}));
}

TEST_F(StatusModelTest, ShortStatusReadsMissingAxesAsDefaults)
{
    // The channel is needed for the history checks below, and the positions 5 and 6 make a fall to
    // the default 0 visible.
    pb::Status base = withChannel(1000);
    base.mutable_axis(0)->set_positionactual(5.0);
    base.mutable_axis(1)->set_positionactual(6.0);

    struct Case
    {
        int axes;
        QStringList expected;
    };
    const Case cases[] = {
        {0, {"positionActualChanged(0,0)", "positionActualChanged(1,0)"}},
        {1, {"positionActualChanged(1,0)"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.axes);
        pb::Status shortStatus = base;
        // Entries are taken from the end, so with one axis left it is axis 0 with its position of
        // 5.
        while (shortStatus.axis_size() > c.axes)
            shortStatus.mutable_axis()->RemoveLast();

        // The returned list is not needed; the recorder still holds the same entries for the
        // filter below.
        change(base, shortStatus);
        EXPECT_EQ(recorder.only({"positionActualChanged"}), c.expected);
        // The stored status is filled up to two axes again, so readers need not check the size.
        EXPECT_EQ(model.status().axis_size(), 2);
        // An axis that was not sent counts as one whose servo is not okay.
        EXPECT_TRUE(model.faults());
        // Series 2 and 3 hold the actual positions of axis 0 and axis 1; the one that was not sent
        // gets a 0 instead of repeating its last value.
        EXPECT_EQ((series(2).constEnd() - 1)->value, c.axes > 0 ? 5.0 : 0.0);
        EXPECT_EQ((series(3).constEnd() - 1)->value, 0.0);

        // And back: the padded entries are the reference for the next status.
        recorder.clear();
        feed(base);
        // With one axis sent, axis 0 kept its 5 and just axis 1 changes from 0 to 6; with none
        // sent, both change back.
        EXPECT_EQ(recorder.only({"positionActualChanged"}).size(), c.axes > 0 ? 1 : 2);
        EXPECT_FALSE(model.faults());
    }
}

TEST_F(StatusModelTest, ActiveChannelOutsideTheListReadsAsDefaultChannel)
{
    // With two channels, 2 is the first index past the end; the others lie below the list and far
    // above it.
    for (int active : {2, -1, 1000}) {
        SCOPED_TRACE(active);
        pb::Status s = healthy(3000);
        s.mutable_axis(0)->set_positioncommand(42.0);
        for (int j = 0; j < 2; ++j) {
            pb::TrackChannelStatus *c = s.mutable_track()->add_channels();
            // Values other than 0, so reading one of the listed channels by mistake would show in
            // the series.
            c->set_rssi(-40.0);
            c->mutable_error()->set_az(1.0);
        }
        s.mutable_track()->set_activechannel(active);
        recorder.clear();
        feed(s);

        // The index is announced as received; it is not brought into the range of the list.
        EXPECT_EQ(recorder.only({"activeChannelChanged"}),
                  QStringList{QStringLiteral("activeChannelChanged(%1)").arg(active)});
        // The list is not empty, so the point is added and the axis series take their values as
        // usual.
        EXPECT_EQ((series(0).constEnd() - 1)->value, 42.0);
        // From index 10 on the series come from the active channel.
        for (int i = 10; i < StatusModel::HistorySeriesCount; ++i)
            EXPECT_EQ((series(i).constEnd() - 1)->value, 0.0) << i;
        // Lets each index be measured from the default status, with empty series.
        model.reset();
    }
}

namespace {

// Stands in for the status client service: emits from a worker thread.
class StatusSource : public QObject
{
    Q_OBJECT
signals:
    // The type is written with its full namespace because that text becomes its name in the
    // meta-object, the same name the test looks up.
    void statusReceived(Veltrane::Norvastile::Proto::Status::Status status);
};

} // namespace

TEST_F(StatusModelTest, StatusesArriveInOrderOverAQueuedConnection)
{
    // A queued call has to copy its argument, which needs a registered type, so the registration
    // must be in place before the signal is sent.
    EXPECT_NE(QMetaType::type("Veltrane::Norvastile::Proto::Status::Status"), int(QMetaType::UnknownType));

    // Starts before the first emission, so a warning about an argument that cannot be queued is
    // caught for the check at the end.
    Veltrane::Test::LogCapture log;
    StatusSource source;
    QObject::connect(&source, &StatusSource::statusReceived, &model, &StatusModel::onStatus, Qt::QueuedConnection);

    // A constant known at compile time, so the worker's lambda can use it without capturing it.
    const int count = 50;
    QScopedPointer<QThread> worker(QThread::create([&source] {
        // Starts at 1 because time 0 equals the default and would not be announced. The times run
        // from 10 to 500 and all differ, so each status gives one timeChanged.
        for (int i = 1; i <= count; ++i)
            emit source.statusReceived(withChannel(i * 10));
    }));
    worker->start();
    // Blocks this thread, so the statuses pile up in its queue and are delivered during the wait
    // that follows.
    ASSERT_TRUE(worker->wait(10000));
    // 500 is the time of the last status; with the order kept, the 49 before it have been handled
    // by then.
    ASSERT_TRUE(QTest::qWaitFor([this] { return model.status().time() == count * 10; }, 10000));

    QStringList expected;
    for (int i = 1; i <= count; ++i)
        expected << QStringLiteral("timeChanged(%1)").arg(i * 10);
    EXPECT_EQ(recorder.only({"timeChanged"}), expected);
    // The points span less than half a second, so the 30 s window removes none and a lost status
    // would show in the count.
    EXPECT_EQ(series(0).size(), count);
    EXPECT_FALSE(log.contains(QStringLiteral("Cannot queue")));
}

#include "statusmodel_test.moc"
