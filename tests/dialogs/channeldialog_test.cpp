/*
 * Drives the channel settings dialog with simulated input against a fake controller, and checks
 * what it shows, which calls it sends and when it closes. The fixture scripts a reply for each
 * getter and setter and connects; a test then opens the dialog, edits, and applies. Calls are
 * compared as text lines in the order they were made, so order matters as much as content.
 * fake.reset() drops recorded calls and scripted replies together, so it usually follows open(),
 * with the setters scripted again before Apply. Receiver states enter through the status model and
 * live values through the event stream.
 */
#include "formdialogtest.h"

#include "dialogs/channeldialog.h"
#include "services/trackclientservice.h"
#include "state/appdata.h"
#include "state/statusmodel.h"
#include "support/windows.h"
#include "widgets/switchbutton.h"

#include "nv-status.pb.h"
#include "nv-track.pb.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

using namespace Veltrane;
using namespace Veltrane::Test;
namespace Track = Veltrane::Norvastile::Proto::Track;

namespace {

// The stream on which the tests push live values such as FrequencyChanged.
const std::string trackEvents = ClientTest::path("Track", "GetEvents");

// The controller's values for channel 3 (index 2).
const char *const getters[][2] = {
    {"GetName", "channel: 2 name: \"Alpha\""},
    {"GetFrequency", "channel: 2 frequency: 2250.5"},
    {"GetInputType", "channel: 2 type: IT_Norvastile"},
    {"GetSource", "channel: 2 source: S_Combiner2"},
    {"GetSaturationThreshold", "channel: 2 threhold: 120"},
    {"GetAgcZero", "channel: 2 rssi: -90"},
    {"GetAcquireThreshold", "channel: 2 threshold: 40.5"},
    {"GetAcquireHysteresis", "channel: 2 hysteresis: 2.5"},
    {"GetDynamicBwEnable", "channel: 2 enable: true"},
    {"GetStrobeDelay", "channel: 2 delay: 12"},
    {"GetSampleDiscard", "channel: 2 discard: SD_25Percent"},
    {"GetAgcScale", "channel: 2 scale: 25"},
    {"GetAmSourceImpedance", "channel: 2 impedance: 75"},
    {"GetAmOffsetVoltage", "channel: 2 offset: 1.25"},
    {"GetAgcSourceImpedance", "channel: 2 impedance: 1000"},
    {"GetAgcOffsetVoltage", "channel: 2 offset: -0.5"},
};

// SaveConfiguration stands among the setters because Apply ends with it whenever something was
// sent.
const char *const setters[] = {
    "SetName", "SetFrequency", "SetInputType", "SetSource", "SetSaturationThreshold",
    "SetAcquireThreshold", "SetAcquireHysteresis", "SetDynamicBwEnable", "SetNoiseBandwidth",
    "SetStrobeDelay", "SetSampleDiscard", "SetAgcScale", "SetAgcZero", "SetAmSourceImpedance",
    "SetAmOffsetVoltage", "SetAgcSourceImpedance", "SetAgcOffsetVoltage", "SaveConfiguration",
};

// Keeps the dialog in a QPointer, because a dialog that closes deletes itself. The pointer turning
// null is how the tests recognise that Apply went through.
class ChannelDialogTest : public DialogTest
{
public:
    ChannelDialogTest()
    {
        track = addService<TrackClientService>();
        scriptAll();
        EXPECT_TRUE(connectAndWait());
    }

    // The controller's values and successful setters; fake.reset() drops them.
    void scriptAll()
    {
        for (const auto &getter : getters)
            script("Track", getter[0], getter[1]);
        // Noise bandwidth is read once per axis through the same method, so a fixed reply would
        // not do. The handler answers by the request's axis: 1.5 for Az and 2.5 for El.
        fake.onUnary<Track::GetNoiseBandwidthRequest, Track::GetNoiseBandwidthReply>(
            path("Track", "GetNoiseBandwidth"), [](const auto &request, auto *reply) {
                reply->set_channel(request.channel());
                reply->set_axis(request.axis());
                reply->set_value(request.axis() == Az ? 1.5 : 2.5);
                return grpc::Status::OK;
            });
        for (const char *setter : setters)
            scriptStatus("Track", setter, Success);
    }

    ~ChannelDialogTest() override
    {
        // The dialog goes first, so that nothing set off by stopping the streams can reach it. If
        // it has already closed, the pointer is null and the delete does nothing.
        delete dialog.data();
        appData->channel()->stopAsyncStreams();
    }

    // A status whose first channels report their receiver as connected.
    void setReceivers(const QVector<bool> &connected)
    {
        // Works on a copy of the current status, so that everything apart from the channel list
        // stays as it was.
        Norvastile::Proto::Status::Status status = appData->statusModel()->status();
        // Entries are added one by one below, and a channel is found by its position. {false,
        // false, true} therefore connects the receiver of channel index 2, and old entries left in
        // place would shift that.
        status.mutable_track()->clear_channels();
        for (bool c : connected)
            status.mutable_track()->add_channels()->set_receiverconnected(c);
        appData->statusModel()->onStatus(status);
    }

    // Shows a new dialog, by default for channel index 2, which its title calls Channel 3. The
    // previous dialog must be gone by then, since its pointer is overwritten. The assertion leaves
    // this function only, so the calling test goes on after a failure.
    void open(int channel = 2)
    {
        dialog = new ChannelDialog(appData, channel);
        dialog->show();
        // Key clicks and focus changes need an active window; without this wait, editing steps
        // could run before the dialog can take focus.
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    }

    // Finds an editor by its object name, which makes those names part of what the tests rely on.
    // A wrong name or type is recorded as a failure and gives null, which callers use unchecked.
    template <class T = QWidget>
    T *child(const char *name) const
    {
        T *widget = dialog->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    QDoubleSpinBox *spin(const char *name) const { return child<QDoubleSpinBox>(name); }
    QComboBox *combo(const char *name) const { return child<QComboBox>(name); }
    QPushButton *button(const char *name) const { return child<QPushButton>(name); }

    // The operator types text into a spin box and clicks elsewhere (Enter
    // would press "Apply", the default button; Tab would enter the next box,
    // which marks that one too when it is left).
    static void type(QAbstractSpinBox *box, const QString &text)
    {
        box->setFocus();
        // Selects the old value so that the typed text replaces it instead of being inserted into
        // it.
        box->selectAll();
        QTest::keyClicks(box, text);
        // Losing the focus is what makes a spin box finish the edit, as it would when the operator
        // clicks elsewhere.
        box->clearFocus();
    }

    // The click is handled before this returns. If Apply brings up an error window, that window's
    // event loop runs inside this call, so whatever is to close it must be set up beforehand.
    void apply() { QTest::mouseClick(button("apply"), Qt::LeftButton); }

    // The operator picks the item step places from the current one.
    void choose(const char *name, int step)
    {
        QComboBox *box = combo(name);
        // Works from the loaded item: source starts at index 17, "Virtual NV Combiner 3+4", so a
        // step of -1 picks index 16, "Virtual NV Combiner 1+2". The step has to stay within the
        // list.
        box->setCurrentIndex(box->currentIndex() + step);
    }

    // Applies and answers whether the dialog then closed and went away.
    bool applyAndClose()
    {
        apply();
        // A dialog with WA_DeleteOnClose is deleted through a posted event, which no running event
        // loop delivers here. Sending those events by hand makes the QPointer null at once if the
        // dialog closed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return dialog.isNull();
    }

    QSharedPointer<TrackClientService> track;
    QPointer<ChannelDialog> dialog;
};

} // namespace

TEST_F(ChannelDialogTest, LoadsEveryValueOnceWithoutMarks)
{
    open();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Channel 3 Settings"));
    EXPECT_TRUE(dialog->testAttribute(Qt::WA_DeleteOnClose));
    // Without a status entry for it the receiver counts as not connected:
    // three re-reads, then the eighteen of the load, in their order.
    EXPECT_EQ(callLines("Track"),
              (QStringList{"GetFrequency channel: 2", "GetAgcScale channel: 2", "GetAgcZero channel: 2",
                           "GetName channel: 2", "GetFrequency channel: 2", "GetInputType channel: 2",
                           "GetSource channel: 2", "GetSaturationThreshold channel: 2",
                           "GetAgcZero channel: 2", "GetAcquireThreshold channel: 2",
                           "GetAcquireHysteresis channel: 2", "GetDynamicBwEnable channel: 2",
                           "GetNoiseBandwidth channel: 2", "GetNoiseBandwidth channel: 2 axis: El",
                           "GetStrobeDelay channel: 2", "GetSampleDiscard channel: 2",
                           "GetAgcScale channel: 2", "GetAmSourceImpedance channel: 2",
                           "GetAmOffsetVoltage channel: 2", "GetAgcSourceImpedance channel: 2",
                           "GetAgcOffsetVoltage channel: 2"}));

    // The loaded values all differ from what an empty form would show, so a value put into the
    // wrong editor, or not loaded at all, is noticed.
    EXPECT_EQ(child<QLineEdit>("name")->text(), QStringLiteral("Alpha"));
    EXPECT_EQ(spin("frequency")->value(), 2250.5);
    EXPECT_EQ(combo("inputType")->currentText(), QStringLiteral("Norvastile"));
    EXPECT_EQ(combo("source")->currentText(), QStringLiteral("Virtual NV Combiner 3+4"));
    EXPECT_EQ(spin("saturationThreshold")->value(), 120);
    EXPECT_EQ(spin("acquireThreshold")->value(), 40.5);
    EXPECT_EQ(spin("acquireHysteresis")->value(), 2.5);
    EXPECT_TRUE(child<SwitchButton>("dynamicBwEnable")->isChecked());
    EXPECT_EQ(spin("noiseBandwidthAz")->value(), 1.5);
    EXPECT_EQ(spin("noiseBandwidthEl")->value(), 2.5);
    // An integer spin box, which spin() would not find because it looks for a QDoubleSpinBox.
    EXPECT_EQ(child<QSpinBox>("strobeDelay")->value(), 12);
    EXPECT_EQ(combo("sampleDiscard")->currentText(), QStringLiteral("25% Discard"));
    EXPECT_EQ(spin("agcScale")->value(), 25);
    EXPECT_EQ(spin("agcZero")->value(), -90);
    EXPECT_EQ(spin("amSourceImpedance")->value(), 75);
    EXPECT_EQ(spin("amOffset")->value(), 1.25);
    EXPECT_EQ(spin("agcSourceImpedance")->value(), 1000);
    EXPECT_EQ(spin("agcOffset")->value(), -0.5);
    EXPECT_TRUE(button("openRxControl")->isHidden());

    // Nothing marked: Apply calls nothing and closes the dialog.
    fake.reset();
    EXPECT_TRUE(applyAndClose());
    EXPECT_EQ(fake.calls().size(), 0u);
}

TEST_F(ChannelDialogTest, FormItemsRangesAndLayout)
{
    open(0);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Channel 1 Settings"));
    QComboBox *source = combo("source");
    // Sixteen channels followed by eight pairs. Index 23 is the eighth pair, hence "15+16".
    ASSERT_EQ(source->count(), 24);
    EXPECT_EQ(source->itemText(0), QStringLiteral("Channel 1"));
    EXPECT_EQ(source->itemText(15), QStringLiteral("Channel 16"));
    EXPECT_EQ(source->itemText(16), QStringLiteral("Virtual NV Combiner 1+2"));
    EXPECT_EQ(source->itemText(23), QStringLiteral("Virtual NV Combiner 15+16"));
    EXPECT_EQ(source->itemData(23).toInt(), 23);
    QComboBox *input = combo("inputType");
    ASSERT_EQ(input->count(), 2);
    // Position and value differ here: the second item stands for the controller's value 2, since 1
    // is not offered. Code that used the index as the value would send the wrong type.
    EXPECT_EQ(input->itemData(1).toInt(), 2);
    EXPECT_EQ(combo("sampleDiscard")->itemText(3), QStringLiteral("30% Discard"));
    EXPECT_FALSE(combo("sampleDiscard")->property("control").isValid());

    struct Range
    {
        const char *name;
        double minimum, maximum, step;
        int decimals;
        const char *suffix;
    };
    const Range ranges[] = {
        {"frequency", 0, 6000, 1, 1, " MHz"},
        {"saturationThreshold", 0, 200, 1, 1, " dB"},
        {"acquireThreshold", 0, 200, 0.1, 1, " dB"},
        {"acquireHysteresis", 0.1, 50, 0.1, 1, " dB"},
        {"noiseBandwidthAz", 0.1, 5, 0.1, 1, " Hz"},
        {"agcScale", -1000, 1000, 1, 1, " dB/V"},
        {"agcZero", -200, 100, 1, 1, " dBm"},
        {"amSourceImpedance", 0, 15000, 1, 1, " Ohms"},
        {"agcOffset", -5, 5, 0.1, 2, " V"},
    };
    for (const Range &r : ranges) {
        SCOPED_TRACE(r.name);
        QDoubleSpinBox *box = spin(r.name);
        EXPECT_EQ(box->minimum(), r.minimum);
        EXPECT_EQ(box->maximum(), r.maximum);
        EXPECT_EQ(box->singleStep(), r.step);
        EXPECT_EQ(box->decimals(), r.decimals);
        EXPECT_EQ(box->suffix(), QString::fromLatin1(r.suffix));
        EXPECT_EQ(box->property("control").toString(), QStringLiteral("form"));
    }
    EXPECT_EQ(spin("amOffset")->toolTip(), QStringLiteral("Valid range from -5.0 to +5.0 Volts."));
    EXPECT_EQ(spin("agcSourceImpedance")->toolTip(), QStringLiteral("Valid range from 0 to 15,000 Ohms."));
    EXPECT_EQ(child<QSpinBox>("strobeDelay")->maximum(), 255);
    EXPECT_EQ(child<SwitchButton>("dynamicBwEnable")->property("control").toString(),
              QStringLiteral("switchbutton"));

    // General and Thresholds side by side, Tracking below General, Receiver
    // across the whole width.
    auto *grid = qobject_cast<QGridLayout *>(dialog->layout());
    ASSERT_NE(grid, nullptr);
    QStringList cells;
    for (int i = 0; i < grid->count(); ++i) {
        int row, column, rows, columns;
        grid->getItemPosition(i, &row, &column, &rows, &columns);
        // Grid items that hold a layout have no widget; the cast gives null for them and for other
        // widgets, so group boxes alone are listed. "Receiver 2,0 2" reads as row 2, column 0, two
        // columns wide.
        if (auto *box = qobject_cast<QGroupBox *>(grid->itemAt(i)->widget()))
            cells << QStringLiteral("%1 %2,%3 %4").arg(box->title()).arg(row).arg(column).arg(columns);
    }
    EXPECT_EQ(cells, (QStringList{"General 0,0 1", "Thresholds 0,1 1", "Tracking 1,0 1", "Receiver 2,0 2"}));
    // Apply is what Enter presses: the dialog's default, and no button is
    // auto-default.
    EXPECT_TRUE(button("apply")->isDefault());
    EXPECT_FALSE(button("apply")->autoDefault());
    EXPECT_FALSE(button("openRxControl")->isDefault());
    EXPECT_FALSE(button("cancel")->isDefault());
    EXPECT_EQ(button("apply")->property("style").toString(), QStringLiteral("primary"));
}

TEST_F(ChannelDialogTest, ALoadShowsOnlyWhatWasReadAndMarksNothing)
{
    // Input type 1 is not offered, a failed read shows no value, a frequency
    // beyond the range is held at the top and marked, and a disabled dynamic
    // bandwidth is shown as it is.
    script("Track", "GetInputType", "channel: 2 type: IT_AnalogPlusDQM");
    // The refused reply still carries a discard value. It must not be shown, so the box stays
    // without a selection.
    script("Track", "GetSampleDiscard", "status { code: ErrorNotFound } discard: SD_30Percent");
    script("Track", "GetFrequency", "channel: 2 frequency: 7000");
    script("Track", "GetDynamicBwEnable", "channel: 2 enable: false");
    fake.fail(path("Track", "GetName"), grpc::StatusCode::UNAVAILABLE);
    open();
    EXPECT_EQ(combo("inputType")->currentIndex(), -1);
    EXPECT_EQ(combo("inputType")->toolTip(), QStringLiteral("The controller's value 1 is not one of the choices."));
    EXPECT_EQ(combo("sampleDiscard")->currentIndex(), -1);
    EXPECT_FALSE(combo("sampleDiscard")->isEnabled());
    // The box can hold no more than its maximum, so 7000 appears as 6000 and the tooltip has to
    // carry the real value.
    EXPECT_EQ(spin("frequency")->value(), 6000);
    EXPECT_EQ(spin("frequency")->toolTip(), QStringLiteral("The controller's value 7000 is outside 0 to 6000."));
    EXPECT_EQ(child<QLineEdit>("name")->text(), QString());
    EXPECT_FALSE(child<SwitchButton>("dynamicBwEnable")->isChecked());

    // Nothing was the operator's: nothing is sent.
    fake.reset();
    // The frequency box shows 6000 while the controller holds 7000. Sending what is shown would
    // change the controller without any edit by the operator.
    EXPECT_TRUE(applyAndClose());
    EXPECT_EQ(callLines("Track"), QStringList());
}

// A frequency shown rounded goes to the controller only when the operator
// changes it: Enter and Tab through it send nothing.
TEST_F(ChannelDialogTest, AnUntouchedFrequencyIsNeverSentRounded)
{
    // With one decimal in the box this shows as 2250.1, so a value sent back from the box would
    // differ from the controller's.
    script("Track", "GetFrequency", "channel: 2 frequency: 2250.125");
    open();
    EXPECT_EQ(spin("frequency")->text(), QStringLiteral("2250.1 MHz"));
    ASSERT_TRUE(giveFocus(spin("frequency")));
    // Tab makes the box finish an edit although nothing was typed, which must not count as a
    // change.
    QTest::keyClick(spin("frequency"), Qt::Key_Tab);
    ASSERT_TRUE(giveFocus(spin("frequency")));
    // Placed after the load, so that the getters' calls are not in the lines compared below.
    fake.reset();
    scriptAll();
    // Enter presses Apply: nothing was changed, nothing is sent.
    QTest::keyClick(spin("frequency"), Qt::Key_Return);
    // Stands in for applyAndClose(), whose mouse click would bypass the Enter key being tested.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull());
    EXPECT_EQ(callLines("Track"), QStringList());

    // Beside another field's change it stays out of the calls, too.
    script("Track", "GetFrequency", "channel: 2 frequency: 2250.125");
    // scriptAll() had put 2250.5 back, so the value that gets rounded was scripted again just
    // before this load.
    open();
    ASSERT_TRUE(giveFocus(spin("frequency")));
    QTest::keyClick(spin("frequency"), Qt::Key_Tab);
    type(spin("acquireThreshold"), QStringLiteral("44"));
    fake.reset();
    scriptAll();
    EXPECT_TRUE(applyAndClose());
    EXPECT_EQ(callLines("Track"), (QStringList{"SetAcquireThreshold channel: 2 threshold: 44",
                                               "SaveConfiguration items: CI_AcquireThreshold channel: 2"}));
}

// A receiver-governed value that could not be read stays disabled when the
// receiver connects and a read succeeds: the receiver governs it, its live
// values show, and nothing of it is sent.
TEST_F(ChannelDialogTest, AnUnreadGovernedValueStaysTheReceiversOnceItConnects)
{
    fake.eventStream(trackEvents);
    appData->channel()->startAsyncStreams();
    // Events pushed before the stream is open could be lost, so the test waits for it.
    ASSERT_TRUE(fake.waitForOpenStreams(trackEvents, 1));
    // The value read successfully and the live one differ, for example 2260 and 2270, so that the
    // arrival of the live value can be seen as a change of the text.
    const struct
    {
        const char *getter;
        const char *editor;
        const char *good;
        const char *live;
    } cases[] = {
        {"GetFrequency", "frequency", "channel: 2 frequency: 2260",
         "type: FrequencyChanged frequency { channel: 2 frequency: 2270 }"},
        {"GetAgcScale", "agcScale", "channel: 2 scale: 21", "type: AgcScaleChanged agcScale { channel: 2 scale: 22 }"},
        {"GetAgcZero", "agcZero", "channel: 2 rssi: -91", "type: AgcZeroChanged agcZero { channel: 2 rssi: -92 }"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.getter);
        fake.reset();
        scriptAll();
        fake.eventStream(trackEvents);
        // The model still holds the connected receiver from the previous round. Without this the
        // dialog would open with the receiver already governing the value.
        setReceivers({false, false, false});
        script("Track", c.getter, "status { code: 3 description: \"busy\" }");
        open();
        // The editor belongs to the dialog and is deleted along with it, so the pointer must be
        // able to turn null.
        QPointer<QDoubleSpinBox> editor = spin(c.editor);
        EXPECT_FALSE(editor->isEnabled());
        EXPECT_EQ(editor->toolTip(), QStringLiteral("Could not be read: busy"));

        script("Track", c.getter, c.good);
        // The change to connected makes the dialog read the three governed values again, and this
        // time the read succeeds.
        setReceivers({false, false, true});
        EXPECT_FALSE(editor->isEnabled());
        // The editor is still disabled but for another reason: the receiver governs it now, and
        // the earlier read error no longer applies.
        EXPECT_FALSE(editor->toolTip().startsWith(QStringLiteral("Could not be read")));
        EXPECT_TRUE(button("openRxControl")->isVisible());
        // Typing into the disabled editor must neither change it nor mark it, which the empty list
        // of writes at the end confirms.
        type(editor, QStringLiteral("1"));

        Track::Event event;
        ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(c.live, &event));
        // Taken after the second read, so the wait below ends on the live value and not on that
        // read.
        const QString before = editor->text();
        fake.push(trackEvents, event);
        ASSERT_TRUE(waitUntil([&] { return editor->text() != before; }));

        fake.reset();
        scriptAll();
        EXPECT_TRUE(applyAndClose());
        EXPECT_EQ(writeLines("Track"), QStringList());
    }
}

// Each case edits a freshly loaded dialog and compares every call that Apply makes. Noise
// bandwidth counts as one setting: changing El to 4.5 also sends Az with its loaded 1.5, and it is
// named once in SaveConfiguration. Without a change there is no save either.
TEST_F(ChannelDialogTest, OperatorEditsSendTheirSettersInOrder)
{
    struct Case
    {
        const char *name;
        // Gets the fixture as an argument, so the lambdas capture nothing and work on whichever
        // dialog is open when the case runs.
        std::function<void(ChannelDialogTest &)> edit;
        // Protobuf text leaves out fields that hold their default. "SetDynamicBwEnable channel: 2"
        // therefore means disabled, and a noise bandwidth line without an axis is the one for Az.
        QStringList writes;
    };
    const Case cases[] = {
        {"name typed",
         [](ChannelDialogTest &t) {
             QLineEdit *name = t.child<QLineEdit>("name");
             name->setFocus();
             // Replaces the loaded name; without the selection the typed text would be added to
             // "Alpha".
             name->selectAll();
             QTest::keyClicks(name, QStringLiteral("Bravo"));
         },
         {"SetName channel: 2 name: \"Bravo\"", "SaveConfiguration items: CI_Name channel: 2"}},
        {"leaving the frequency without change",
         [](ChannelDialogTest &t) {
             t.spin("frequency")->setFocus();
             t.spin("frequency")->clearFocus();
         },
         {}},
        {"only the El noise bandwidth",
         [](ChannelDialogTest &t) { type(t.spin("noiseBandwidthEl"), QStringLiteral("4.5")); },
         {"SetNoiseBandwidth channel: 2 value: 1.5", "SetNoiseBandwidth channel: 2 axis: El value: 4.5",
          "SaveConfiguration items: CI_NoiseBandwidth channel: 2"}},
        {"source and discard chosen by key",
         [](ChannelDialogTest &t) {
             // Chosen in the opposite order to the expected calls, which shows that the dialog's
             // order counts and not the order of the edits.
             t.choose("sampleDiscard", 1);
             t.choose("source", -1);
         },
         {"SetSource channel: 2 source: S_Combiner1", "SetSampleDiscard channel: 2 discard: SD_30Percent",
          "SaveConfiguration items: CI_Source items: CI_SampleDiscard channel: 2"}},
        {"every editor",
         [](ChannelDialogTest &t) {
             // Bottom to top: the order of the calls is the dialog's own.
             type(t.spin("agcOffset"), QStringLiteral("0.75"));
             type(t.spin("agcSourceImpedance"), QStringLiteral("600"));
             type(t.spin("amOffset"), QStringLiteral("-1.5"));
             type(t.spin("amSourceImpedance"), QStringLiteral("100"));
             type(t.spin("agcZero"), QStringLiteral("-80"));
             type(t.spin("agcScale"), QStringLiteral("30"));
             t.choose("sampleDiscard", -1);
             type(t.child<QSpinBox>("strobeDelay"), QStringLiteral("200"));
             type(t.spin("noiseBandwidthAz"), QStringLiteral("0.5"));
             // The switch is loaded as on, so one click turns it off.
             QTest::mouseClick(t.child<SwitchButton>("dynamicBwEnable"), Qt::LeftButton);
             type(t.spin("acquireHysteresis"), QStringLiteral("4"));
             type(t.spin("acquireThreshold"), QStringLiteral("60"));
             type(t.spin("saturationThreshold"), QStringLiteral("150"));
             t.combo("source")->setFocus();
             // Home picks the first item, whose value is 0, so the expected SetSource line shows
             // no source.
             QTest::keyClick(t.combo("source"), Qt::Key_Home);
             t.choose("inputType", -1);
             type(t.spin("frequency"), QStringLiteral("1500"));
             // Nothing is selected here, so the typed character is added at the end and gives
             // "Alpha!".
             QTest::keyClicks(t.child<QLineEdit>("name"), QStringLiteral("!"));
         },
         {"SetName channel: 2 name: \"Alpha!\"", "SetFrequency channel: 2 frequency: 1500",
          "SetInputType channel: 2", "SetSource channel: 2",
          "SetSaturationThreshold channel: 2 threshold: 150", "SetAcquireThreshold channel: 2 threshold: 60",
          "SetAcquireHysteresis channel: 2 hysteresis: 4", "SetDynamicBwEnable channel: 2",
          "SetNoiseBandwidth channel: 2 value: 0.5", "SetNoiseBandwidth channel: 2 axis: El value: 2.5",
          "SetStrobeDelay channel: 2 delay: 200", "SetSampleDiscard channel: 2 discard: SD_20Percent",
          "SetAgcScale channel: 2 scale: 30", "SetAgcZero channel: 2 rssi: -80",
          "SetAmSourceImpedance channel: 2 impedance: 100", "SetAmOffsetVoltage channel: 2 offset: -1.5",
          "SetAgcSourceImpedance channel: 2 impedance: 600", "SetAgcOffsetVoltage channel: 2 offset: 0.75",
          "SaveConfiguration items: CI_Name items: CI_Frequency items: CI_InputType items: CI_Source "
          "items: CI_SaturationThreshold items: CI_AcquireThreshold items: CI_AcquireHysteresis "
          "items: CI_DynamicBwEnable items: CI_NoiseBandwidth items: CI_StrobeDelay "
          "items: CI_SampleDiscard items: CI_AgcScale items: CI_AgcZero items: CI_AmImpedance "
          "items: CI_AmOffset items: CI_AgcImpedance items: CI_AgcOffset channel: 2"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        open();
        fake.reset();
        // The setters have to succeed for the dialog to close, and the reset just before dropped
        // their replies.
        scriptAll();
        c.edit(*this);
        EXPECT_TRUE(applyAndClose());
        EXPECT_EQ(callLines("Track"), c.writes);
    }
}

TEST_F(ChannelDialogTest, EnterInAnyFieldAppliesAndNeverOpensReceiverControl)
{
    // The receiver is connected: "Open Rx Control" shows beside "Apply".
    setReceivers({false, false, true});
    open();
    ASSERT_TRUE(button("openRxControl")->isVisible());
    // Names are kept, not widgets, because each round below opens a dialog of its own.
    QStringList fields;
    for (QWidget *widget : dialog->findChildren<QWidget *>()) {
        // A spin box contains a line edit of its own, which findChildren() returns as well. Of the
        // line edits, only the one called "name" is therefore taken.
        const bool editor = qobject_cast<QAbstractSpinBox *>(widget) || qobject_cast<QComboBox *>(widget) ||
                            (qobject_cast<QLineEdit *>(widget) && widget->objectName() == QStringLiteral("name"));
        if (editor && widget->isEnabled())
            fields << widget->objectName();
    }
    // Frequency, AGC scale and AGC zero are the receiver's.
    EXPECT_EQ(fields.size(), 14) << fields.join(' ').toStdString();
    // The rounds below find each field by its name, so an editor without one could not be tested.
    EXPECT_FALSE(fields.contains(QString()));
    delete dialog.data();

    for (const QString &name : qAsConst(fields)) {
        SCOPED_TRACE(name.toStdString());
        open();
        fake.reset();
        scriptAll();
        // Enter closes the dialog and the field goes with it, hence the guarded pointer.
        const QPointer<QWidget> field = child(name.toLatin1().constData());
        ASSERT_TRUE(giveFocus(field));
        QTest::keyClick(field, Qt::Key_Return);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Applied and closed; Enter changed nothing, so nothing is sent.
        EXPECT_TRUE(dialog.isNull());
        EXPECT_EQ(callLines("Track"), QStringList());
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        // Looks through all top-level windows, since a receiver control window that is not modal
        // would slip past the check for an active modal one.
        for (QWidget *window : QApplication::topLevelWidgets())
            EXPECT_FALSE(window->isVisible() && window->windowTitle().contains(QStringLiteral("Receiver Control")));
    }
}

// Apply goes on after a failed setter and still saves. The marks are kept as a whole, so the
// second attempt also repeats SetAgcZero, which had succeeded the first time.
TEST_F(ChannelDialogTest, FailuresStayOpenAndTheNextApplyRepeatsEveryMark)
{
    open();
    QTest::keyClicks(child<QLineEdit>("name"), QStringLiteral("x"));
    type(child<QSpinBox>("strobeDelay"), QStringLiteral("7"));
    type(spin("agcZero"), QStringLiteral("-95"));
    fake.reset();
    // Given without a text, so the window shows the client's own wording for the code; the next
    // one shows the text sent with it.
    scriptStatus("Track", "SetName", ErrorPermissionDenied);
    scriptStatus("Track", "SetStrobeDelay", ErrorNotInLimits, "Out of range");
    scriptStatus("Track", "SetAgcZero", Success);
    scriptStatus("Track", "SaveConfiguration", ErrorGrpc);

    const QStringList writes{"SetName channel: 2 name: \"Alphax\"", "SetStrobeDelay channel: 2 delay: 7",
                             "SetAgcZero channel: 2 rssi: -95",
                             "SaveConfiguration items: CI_Name items: CI_StrobeDelay items: CI_AgcZero channel: 2"};
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        // Must exist before Apply is pressed, because the error window blocks inside that click. A
        // new one per attempt keeps the count of windows met at one.
        ModalCloser closer;
        EXPECT_FALSE(applyAndClose());
        ASSERT_EQ(closer.met().size(), 1);
        EXPECT_EQ(closer.met()[0].title, QStringLiteral("Error Occurred"));
        EXPECT_EQ(closer.texts()[0],
                  QStringLiteral("Failed to set channel settings. The following errors occurred: <br>|"
                                 "Channel Name - Permission Denied!<br/>Strobe Delay - Out of range<br/>"
                                 "Save configuration failed with error: Unknown Error (8)"));
        EXPECT_TRUE(dialog->isVisible());
        QStringList expected;
        // The fake is not reset between attempts, so its calls add up: four lines after the first
        // attempt, eight after the second.
        for (int i = 0; i < attempt; ++i)
            expected << writes;
        EXPECT_EQ(callLines("Track"), expected);
    }
}

TEST_F(ChannelDialogTest, ConnectedReceiverGovernsFrequencyAndAgc)
{
    fake.eventStream(trackEvents);
    appData->channel()->startAsyncStreams();
    ASSERT_TRUE(fake.waitForOpenStreams(trackEvents, 1));
    // Sets the channels up explicitly as not connected, so that the later change to connected is a
    // real change for the open dialog.
    setReceivers({false, false, false});
    open();
    // An edit made while the receiver is away...
    type(spin("frequency"), QStringLiteral("1600"));
    EXPECT_TRUE(spin("frequency")->isEnabled());

    // ...then the receiver connects: the three values are read again and
    // shown read-only; the model may report the same state twice.
    fake.reset();
    scriptAll();
    script("Track", "GetFrequency", "channel: 2 frequency: 2260");
    setReceivers({false, false, true});
    // The extra channel makes this a different status while channel index 2 stays connected. The
    // dialog reads its three values again all the same, hence the reads are expected twice.
    setReceivers({false, false, true, false});
    const QStringList reads{"GetFrequency channel: 2", "GetAgcScale channel: 2", "GetAgcZero channel: 2"};
    EXPECT_EQ(callLines("Track"), reads + reads);
    // The controller's value has taken the place of the 1600 that was typed.
    EXPECT_EQ(spin("frequency")->value(), 2260);
    for (const char *name : {"frequency", "agcScale", "agcZero"})
        EXPECT_FALSE(spin(name)->isEnabled()) << name;
    // Not every AGC value is the receiver's: the offset stays with the operator.
    EXPECT_TRUE(spin("agcOffset")->isEnabled());
    EXPECT_TRUE(button("openRxControl")->isVisible());

    // Live values of this channel follow; another channel's do not.
    const auto event = [](const std::string &text) {
        Track::Event e;
        // An expectation and not an assertion, because an assertion cannot return from a function
        // that gives back a value.
        EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &e));
        return e;
    };
    fake.push(trackEvents, event("type: FrequencyChanged frequency { channel: 1 frequency: 1111 }"));
    fake.push(trackEvents, event("type: AgcScaleChanged agcScale { channel: 2 scale: 44 }"));
    fake.push(trackEvents, event("type: AgcZeroChanged agcZero { channel: 2 rssi: -70 }"));
    // Waits for the event pushed last. A stream keeps its order, so the two before it have arrived
    // as well, and the unchanged frequency below shows that the other channel's event was ignored.
    ASSERT_TRUE(waitUntil([&] { return spin("agcZero")->value() == -70; }));
    EXPECT_EQ(spin("agcScale")->value(), 44);
    EXPECT_EQ(spin("frequency")->value(), 2260);

    // The receiver's value replaced the edit, and its mark with it: nothing
    // to send.
    fake.reset();
    scriptStatus("Track", "SaveConfiguration", Success);
    EXPECT_TRUE(applyAndClose());
    EXPECT_EQ(callLines("Track"), QStringList());
}

// Once the receiver leaves, the frequency shown is the controller's, read
// again and unmarked: Apply does not send it as if the operator had typed it.
TEST_F(ChannelDialogTest, AnEditTheReceiverReplacedIsNotSentOnceItLeaves)
{
    setReceivers({false, false, false});
    open();
    type(spin("frequency"), QStringLiteral("1600"));
    // An edit the receiver does not govern. It has to survive both changes of the receiver's state
    // and is the one that gets sent.
    type(spin("agcOffset"), QStringLiteral("1"));
    setReceivers({false, false, true});
    // Differs from both the first loaded 2250.5 and the typed 1600, so the value shown below can
    // only come from a new read.
    script("Track", "GetFrequency", "channel: 2 frequency: 2270");
    setReceivers({false, false, false});
    EXPECT_TRUE(spin("frequency")->isEnabled());
    EXPECT_EQ(spin("frequency")->value(), 2270);

    fake.reset();
    scriptAll();
    EXPECT_TRUE(applyAndClose());
    EXPECT_EQ(callLines("Track"), (QStringList{"SetAgcOffsetVoltage channel: 2 offset: 1",
                                               "SaveConfiguration items: CI_AgcOffset channel: 2"}));
}

// Opens under a connected receiver, then lets it leave: the editors become the operator's again
// and live events no longer write into them.
TEST_F(ChannelDialogTest, ReceiverLeavingFreesTheEditorsAndStopsLiveValues)
{
    fake.eventStream(trackEvents);
    appData->channel()->startAsyncStreams();
    ASSERT_TRUE(fake.waitForOpenStreams(trackEvents, 1));
    setReceivers({false, false, true});
    open();
    EXPECT_FALSE(spin("agcScale")->isEnabled());
    setReceivers({false, false, false});
    EXPECT_TRUE(spin("agcScale")->isEnabled());
    EXPECT_TRUE(button("openRxControl")->isHidden());
    EXPECT_TRUE(dialog->isVisible());

    // An enabled editor keeps the operator's value against live events.
    type(spin("agcScale"), QStringLiteral("33"));
    Track::Event scale;
    scale.set_type(Track::Event::AgcScaleChanged);
    scale.mutable_agcscale()->set_channel(2);
    scale.mutable_agcscale()->set_scale(55);
    // A value that must stay the same cannot be waited for, so the spy tells when the event has
    // come through. It is set up before the push so as not to miss it.
    QSignalSpy delivered(track.data(), &TrackClientService::onAgcScaleChanged);
    fake.push(trackEvents, scale);
    ASSERT_TRUE(waitUntil([&] { return delivered.count() > 0; }));
    // Gives handlers that were queued behind the signal their turn, so that a late overwrite would
    // show up in the check below.
    QCoreApplication::processEvents();
    EXPECT_EQ(spin("agcScale")->value(), 33);
}

TEST_F(ChannelDialogTest, WithoutTheTrackServiceNothingIsCalled)
{
    // Done before the dialog opens, so neither the load nor Apply finds a service to call.
    appData->serviceManager().toStrongRef()->unregisterService(TrackClientService::serviceId());
    fake.reset();
    open();
    QTest::keyClicks(child<QLineEdit>("name"), QStringLiteral("x"));
    // Used instead of applyAndClose() because the edit could not be sent and the dialog is
    // expected to stay open.
    apply();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(spin("frequency")->value(), 1480); // built value
    EXPECT_EQ(fake.calls().size(), 0u);
}

TEST_F(ChannelDialogTest, LostConnectionClosesTheDialogAlsoUnderItsErrorWindow)
{
    open();
    // Emits the signal alone. The channel itself stays connected, which is why another dialog can
    // be opened and loaded right after.
    emit appData->channel()->sessionEnded();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull());

    open();
    scriptStatus("Track", "SetName", ErrorPermissionDenied);
    QTest::keyClicks(child<QLineEdit>("name"), QStringLiteral("x"));
    // The connection drops while the error window runs: both windows go.
    int windows = 0;
    // Scheduled before Apply, because the click does not return while the error window is up. The
    // first timer fires in an event loop running inside that click, and the second leaves that
    // loop one more turn before the session ends.
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(0, [&] {
            // Records that a modal window was really there; otherwise the test would also pass if
            // no error window had appeared.
            windows = QApplication::activeModalWidget() ? 1 : 0;
            emit appData->channel()->sessionEnded();
        });
    });
    // Returns only because the end of the session closes the error window; nothing else in this
    // test does.
    apply();
    EXPECT_EQ(windows, 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// A value the controller would not give stays disabled, says why and is
// never sent; a dialog that reads it offers it again.
TEST_F(ChannelDialogTest, AnUnreadValueIsNeverSent)
{
    // The refused replies carry a value next to the error, such as 99 for the frequency, which
    // must not be taken over.
    const struct
    {
        const char *getter;
        const char *refused; // a reply with code 3
        const char *editor;
        const char *setter;
    } cases[] = {
        {"GetFrequency", "status { code: 3 description: \"busy\" } channel: 2 frequency: 99", "frequency",
         "SetFrequency"},
        {"GetDynamicBwEnable", "status { code: 3 description: \"busy\" } channel: 2 enable: false",
         "dynamicBwEnable", "SetDynamicBwEnable"},
        {"GetSampleDiscard", "status { code: 3 description: \"busy\" } channel: 2 discard: SD_30Percent",
         "sampleDiscard", "SetSampleDiscard"},
        {"GetNoiseBandwidth", "status { code: 3 description: \"busy\" } channel: 2 value: 4", "noiseBandwidthEl",
         "SetNoiseBandwidth"},
    };
    // What the operator's arrow key, click or choice would change.
    const auto touch = [](QWidget *editor) {
        // Changes the editor through its methods, because a disabled widget ignores keys and
        // clicks. A box showing its special text is at its minimum, where a step down would do
        // nothing, so it goes up instead. A combo box without a selection moves from -1 to 0, and
        // the last item wraps round to the first.
        if (auto *box = qobject_cast<QAbstractSpinBox *>(editor))
            box->stepBy(box->text() == box->specialValueText() ? 1 : -1);
        else if (auto *toggle = qobject_cast<SwitchButton *>(editor))
            toggle->setChecked(!toggle->isChecked());
        else if (auto *box = qobject_cast<QComboBox *>(editor))
            box->setCurrentIndex((box->currentIndex() + 1) % box->count());
    };
    for (const auto &c : cases) {
        // A value can be missing in two ways: the call itself fails, or it succeeds with an error
        // code in the reply. Both must end in the same disabled editor, with the reason in its
        // tooltip.
        for (bool unavailable : {false, true}) {
            SCOPED_TRACE(std::string(c.getter) + (unavailable ? " unavailable" : " refused"));
            fake.reset();
            scriptAll();
            if (unavailable)
                fake.fail(path("Track", c.getter), grpc::StatusCode::UNAVAILABLE, "Socket closed");
            else
                script("Track", c.getter, c.refused);
            open();
            QWidget *editor = child(c.editor);
            EXPECT_FALSE(editor->isEnabled());
            EXPECT_EQ(editor->toolTip(), unavailable ? QStringLiteral("Could not be read: Socket closed")
                                                     : QStringLiteral("Could not be read: busy"));
            touch(editor);
            apply();
            EXPECT_EQ(fake.callCount(path("Track", c.setter)), 0);
            // Depending on what Apply did, the dialog may still be open here, so it is removed
            // directly before the next one takes over the pointer.
            delete dialog.data();

            // Makes the getter succeed again, so the new dialog reads the value and offers its
            // editor.
            scriptAll();
            open();
            editor = child(c.editor);
            EXPECT_TRUE(editor->isEnabled());
            touch(editor);
            apply();
            // The count runs from the reset at the start of the round, to which the unread half
            // added nothing. Noise bandwidth makes two calls, one for each axis, the others one.
            EXPECT_EQ(fake.callCount(path("Track", c.setter)), c.setter == std::string("SetNoiseBandwidth") ? 2 : 1);
            delete dialog.data();
        }
    }
}
