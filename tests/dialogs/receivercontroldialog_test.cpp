/*
 * Drives the receiver control dialog against a fake controller and compares what it sends with
 * what the operator edited. The getters' replies are scripted as protobuf text; the dialog reads
 * them while open() runs, then open() clears the record of calls and scripts the defaults again.
 * So a special reply to a getter has to be scripted before open(), and a refusal by a setter after
 * it. The tests then edit fields and press Apply, and writeLines() gives the recorded writes in
 * order. A finished dialog goes by a deferred delete, which the tests send themselves before they
 * check the dialog pointer.
 */
#include "formdialogtest.h"
#include "support/windows.h"

#include "dialogs/channeldialog.h"
#include "dialogs/receivercontroldialog.h"
#include "services/receiverclientservice.h"
#include "services/trackclientservice.h"
#include "state/appdata.h"
#include "state/statusmodel.h"

#include "nv-receiver.pb.h"
#include "nv-status.pb.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>

using namespace Veltrane;
using namespace Veltrane::Test;

namespace {

// The receiver of tracking channel 2 (index 1).
const char *const getters[][2] = {
    {"GetFrequency", "channel: 1 frequency: 2250.5"},
    {"GetModulation", "channel: 1 modulation: M_SoqpskTg"},
    {"GetBitRate", "channel: 1 rate: 5000000"},
    {"GetAgcScale", "channel: 1 scale: 25"},
    {"GetIfFilterMode", "channel: 1 mode: IFM_Manual"},
    {"GetSupportedIfFilterBandwidths",
     "channel: 1 bandwidths: 500 bandwidths: 1000 bandwidths: 12500 bandwidths: 999999 bandwidths: 1500000"},
    {"GetIfFilterBandwidth", "channel: 1 bandwidth: 12500"},
};

const char *const setters[] = {"SetFrequency",    "SetModulation",        "SetBitRate",
                               "SetAgcScale",     "SetIfFilterMode",      "SetIfFilterBandwidth",
                               "ApplySettings",   "ZeroAgc"};

class ReceiverControlDialogTest : public DialogTest
{
public:
    ReceiverControlDialogTest()
    {
        addService<ReceiverClientService>();
        addService<TrackClientService>();
        scriptAll();
        EXPECT_TRUE(connectAndWait());
    }

    ~ReceiverControlDialogTest() override
    {
        delete dialog.data();
        appData->channel()->stopAsyncStreams();
    }

    void scriptAll()
    {
        for (const auto &getter : getters)
            script("Receiver", getter[0], getter[1]);
        for (const char *setter : setters)
            scriptStatus("Receiver", setter, Success);
    }

    // Gives the status model one channel per entry, so the entry's index is the channel index:
    // {true, false} takes away the receiver of channel 1. The rest of the status is kept, and the
    // fake controller has no part in it.
    void setReceivers(const QVector<bool> &connected)
    {
        Norvastile::Proto::Status::Status status = appData->statusModel()->status();
        status.mutable_track()->clear_channels();
        for (bool c : connected)
            status.mutable_track()->add_channels()->set_receiverconnected(c);
        appData->statusModel()->onStatus(status);
    }

    // Opens the dialog for a channel index and waits until its window is active, as typing and
    // focus need. A failed ASSERT here leaves only this method, not the test.
    void open(int channel = 1)
    {
        dialog = new ReceiverControlDialog(appData, channel);
        // Accepting or rejecting the dialog deletes it, which is how the tests see that it closed.
        QObject::connect(dialog.data(), &QDialog::finished, dialog.data(), &QObject::deleteLater);
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        fake.reset();
        scriptAll();
    }

    template <class T = QWidget>
    T *child(const char *name) const
    {
        T *widget = dialog->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QDoubleSpinBox *spin(const char *name) const { return child<QDoubleSpinBox>(name); }
    QComboBox *combo(const char *name) const { return child<QComboBox>(name); }

    static void type(QAbstractSpinBox *box, const QString &text)
    {
        // selectAll() leaves out prefix and suffix, so the typed text replaces just the number.
        // Leaving the field makes it emit editingFinished.
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, text);
        // Tab: Enter would press "Apply", the default button.
        QTest::keyClick(box, Qt::Key_Tab);
    }
    // The operator picks the item step places from the current one, or the
    // last one.
    static void pick(QComboBox *box, Qt::Key key)
    {
        box->setCurrentIndex(key == Qt::Key_End ? box->count() - 1
                                                : box->currentIndex() + (key == Qt::Key_Up ? -1 : 1));
    }

    void click(const char *button) { QTest::mouseClick(child<QPushButton>(button), Qt::LeftButton); }

    // Returns true when Apply was accepted and the dialog is gone, false when it stayed open. The
    // deferred delete that finished() posted is sent here because no event loop runs between the
    // steps of a test.
    bool applyAndClose()
    {
        click("apply");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return dialog.isNull();
    }

    QPointer<ReceiverControlDialog> dialog;
};

} // namespace

TEST_F(ReceiverControlDialogTest, LoadsTheReceiverOfItsChannel)
{
    fake.reset();
    scriptAll();
    open(1);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Channel 2 Receiver Control"));
    EXPECT_EQ(spin("frequency")->value(), 2250.5);
    EXPECT_EQ(spin("bitRate")->value(), 5000000);
    EXPECT_EQ(spin("agcScale")->value(), 25);
    EXPECT_EQ(combo("modulation")->currentText(), QStringLiteral("soqpsk-tg"));
    EXPECT_EQ(combo("ifFilterMode")->currentText(), QStringLiteral("manual"));
    QStringList items;
    for (int i = 0; i < combo("ifFilter")->count(); ++i)
        items << combo("ifFilter")->itemText(i);
    // The widths are in Hz and change unit at 1000 and 1000000, without rounding up: 999999 stays
    // 999.999 kHz.
    EXPECT_EQ(items, (QStringList{"500 Hz", "1 kHz", "12.5 kHz", "999.999 kHz", "1.5 MHz"}));
    EXPECT_EQ(combo("ifFilter")->currentText(), QStringLiteral("12.5 kHz"));
    EXPECT_TRUE(combo("ifFilter")->isEnabled());
    EXPECT_EQ(combo("modulation")->count(), 14);
    // The last of 14 items, index 13, carries 14: the item's data, not its index, is the
    // controller's value.
    EXPECT_EQ(combo("modulation")->itemData(13).toInt(), 14);

    // Nothing marked: Apply sends nothing and accepts.
    QSignalSpy accepted(dialog.data(), &QDialog::accepted);
    EXPECT_TRUE(applyAndClose());
    EXPECT_EQ(accepted.count(), 1);
    EXPECT_TRUE(writeLines("Receiver", {"Set", "Apply"}).isEmpty());
}

TEST_F(ReceiverControlDialogTest, UnknownOrFailedValuesShowNoValue)
{
    script("Receiver", "GetModulation", "channel: 3 modulation: M_Unknown");
    script("Receiver", "GetIfFilterMode", "channel: 3 mode: IFM_Auto");
    fake.fail(path("Receiver", "GetFrequency"), grpc::StatusCode::UNAVAILABLE, "Socket closed");
    fake.fail(path("Receiver", "GetSupportedIfFilterBandwidths"), grpc::StatusCode::UNAVAILABLE);
    open(3);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Channel 4 Receiver Control"));
    // The en dash stands for a value that could not be read; the field is disabled and its tool
    // tip carries the message of the failed call.
    EXPECT_EQ(spin("frequency")->text(), QStringLiteral("\u2013"));
    EXPECT_FALSE(spin("frequency")->isEnabled());
    EXPECT_EQ(spin("frequency")->toolTip(), QStringLiteral("Could not be read: Socket closed"));
    // Unknown is none of the modulations offered.
    EXPECT_EQ(combo("modulation")->currentIndex(), -1);
    EXPECT_EQ(combo("modulation")->toolTip(), QStringLiteral("The controller's value 0 is not one of the choices."));
    // Without the list of widths there is nothing to choose from, even though the current width,
    // 12500, was still answered.
    EXPECT_EQ(combo("ifFilter")->count(), 0);
    EXPECT_FALSE(combo("ifFilter")->isEnabled());
    EXPECT_TRUE(applyAndClose()); // nothing marked by the load
    EXPECT_TRUE(writeLines("Receiver", {"Set", "Apply"}).isEmpty());
}

TEST_F(ReceiverControlDialogTest, ApplySendsTheMarkedSettersInOrderThenApplies)
{
    struct Case
    {
        const char *name;
        std::function<void(ReceiverControlDialogTest &)> edit;
        // The exact writes in order. Empty means that not even ApplySettings is sent.
        QStringList writes;
    };
    const Case cases[] = {
        {"only the IF filter mode",
         [](ReceiverControlDialogTest &t) { pick(t.combo("ifFilterMode"), Qt::Key_Up); },
         {"SetIfFilterMode channel: 1 mode: IFM_Auto", "ApplySettings channel: 1"}},
        {"Tab through the frequency without change",
         [](ReceiverControlDialogTest &t) {
             t.spin("frequency")->setFocus();
             QTest::keyClick(t.spin("frequency"), Qt::Key_Tab);
         },
         {}},
        {"filter chosen, then mode auto: the filter is not sent but applies",
         [](ReceiverControlDialogTest &t) {
             // The filter goes from 12.5 kHz to 999.999 kHz; the auto mode then disables its box,
             // and a disabled filter is left out of the writes.
             pick(t.combo("ifFilter"), Qt::Key_Down);
             pick(t.combo("ifFilterMode"), Qt::Key_Up);
             EXPECT_FALSE(t.combo("ifFilter")->isEnabled());
         },
         {"SetIfFilterMode channel: 1 mode: IFM_Auto", "ApplySettings channel: 1"}},
        {"every editor, bottom to top",
         [](ReceiverControlDialogTest &t) {
             // The edits run against the order of the writes, which the dialog fixes itself:
             // frequency first, the IF filter after its mode, ApplySettings last.
             pick(t.combo("ifFilter"), Qt::Key_Down);
             type(t.spin("agcScale"), QStringLiteral("-12.5"));
             // Auto and back to manual: the mode ends where it was loaded but is still marked and
             // sent. The filter box, disabled in between, is enabled again and keeps its choice,
             // 999999.
             pick(t.combo("ifFilterMode"), Qt::Key_Up);
             pick(t.combo("ifFilterMode"), Qt::Key_Down);
             type(t.spin("bitRate"), QStringLiteral("2000000"));
             pick(t.combo("modulation"), Qt::Key_End);
             type(t.spin("frequency"), QStringLiteral("1500"));
         },
         {"SetFrequency channel: 1 frequency: 1500", "SetModulation channel: 1 modulation: M_Stc",
          "SetBitRate channel: 1 rate: 2000000", "SetAgcScale channel: 1 scale: -12.5",
          "SetIfFilterMode channel: 1 mode: IFM_Manual", "SetIfFilterBandwidth channel: 1 bandwidth: 999999",
          "ApplySettings channel: 1"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        open();
        c.edit(*this);
        EXPECT_TRUE(applyAndClose());
        EXPECT_EQ(writeLines("Receiver", {"Set", "Apply"}), c.writes);
    }
}

// Enter in a field presses Apply; a value the operator did not change, shown
// rounded, is not sent.
TEST_F(ReceiverControlDialogTest, EnterInAnUntouchedFieldSendsNothing)
{
    fake.reset();
    scriptAll();
    // Shown with one decimal as 2250.1, so reading the field back gives a number that differs from
    // the controller's 2250.125. Whether to send has to depend on an edit, not on that difference.
    script("Receiver", "GetFrequency", "channel: 1 frequency: 2250.125");
    script("Receiver", "GetBitRate", "channel: 1 rate: 1234567.89");
    open();
    EXPECT_EQ(spin("frequency")->text(), QStringLiteral("2250.1 MHz"));
    for (const char *name : {"bitRate", "frequency"}) {
        ASSERT_TRUE(giveFocus(spin(name)));
        QTest::keyClick(spin(name), Qt::Key_Tab);
    }
    ASSERT_TRUE(giveFocus(spin("frequency")));
    QTest::keyClick(spin("frequency"), Qt::Key_Return);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull());
    EXPECT_EQ(writeLines("Receiver", {"Set", "Apply"}), QStringList());
}

TEST_F(ReceiverControlDialogTest, RefusalsStayOpenWithTheirLinesAndKeepTheMarks)
{
    open();
    type(spin("bitRate"), QStringLiteral("7"));
    pick(combo("modulation"), Qt::Key_Down);
    // Tab left the focus in the AGC scale: the first error window takes it,
    // which marks nothing.
    scriptStatus("Receiver", "SetModulation", ErrorPermissionDenied);
    scriptStatus("Receiver", "ApplySettings", ErrorNotInLimits, "Not locked");
    // The second attempt edits nothing, so the same writes show that the marks outlived the
    // refusal, also the mark of the bit rate, which had succeeded the first time. ApplySettings is
    // sent even though the modulation was refused.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        fake.reset();
        scriptAll();
        scriptStatus("Receiver", "SetModulation", ErrorPermissionDenied);
        scriptStatus("Receiver", "ApplySettings", ErrorNotInLimits, "Not locked");
        // Must exist before Apply is pressed: the error window is modal, and the click returns
        // only when something closes it.
        ModalCloser closer;
        EXPECT_FALSE(applyAndClose());
        QStringList errorTexts;
        for (const MetModal &m : closer.met())
            if (m.title == QStringLiteral("Error Occurred"))
                errorTexts << m.labels.join(QLatin1Char('|'));
        // The test puts '|' between the labels. The refusal without a description gets a general
        // text, the one with a description shows that, and ApplySettings has no setting's name in
        // front of it.
        EXPECT_EQ(errorTexts,
                  QStringList{"Failed to set receiver settings. The following errors occurred: <br>|"
                              "Modulation - Permission Denied!<br/> Not locked"});
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(writeLines("Receiver", {"Set", "Apply"}),
                  (QStringList{"SetModulation channel: 1 modulation: M_ArtmCpm",
                               "SetBitRate channel: 1 rate: 7", "ApplySettings channel: 1"}));
    }
}

TEST_F(ReceiverControlDialogTest, ZeroAgcTwiceKeepsTheEditsAndTheirMarks)
{
    open();
    type(spin("agcScale"), QStringLiteral("30"));
    click("zeroAgc");
    click("zeroAgc");
    EXPECT_EQ(writeLines("Receiver", {"Set", "Apply", "Zero"}),
              (QStringList{"ZeroAgc channel: 1", "ZeroAgc channel: 1"}));
    EXPECT_EQ(spin("agcScale")->value(), 30);
    EXPECT_TRUE(dialog->isVisible());

    scriptStatus("Receiver", "ZeroAgc", ErrorPermissionDenied);
    {
        ModalCloser closer;
        click("zeroAgc");
        QStringList errorTexts;
        for (const MetModal &m : closer.met())
            if (m.title == QStringLiteral("Error Occurred"))
                errorTexts << m.labels.join(QLatin1Char('|'));
        EXPECT_EQ(errorTexts, QStringList{"Failed to zero AGC. The following errors occurred: <br>| "
                                          "Permission Denied!"});
    }
    EXPECT_TRUE(dialog->isVisible());

    fake.reset();
    scriptAll();
    EXPECT_TRUE(applyAndClose());
    EXPECT_EQ(writeLines("Receiver", {"Set", "Apply"}),
              (QStringList{"SetAgcScale channel: 1 scale: 30", "ApplySettings channel: 1"}));
}

TEST_F(ReceiverControlDialogTest, ClosesWhenItsReceiverOrTheControllerGoes)
{
    setReceivers({true, true});
    open();
    // Another channel's receiver going does not concern this dialog; the next status takes away
    // its own.
    setReceivers({false, true});
    EXPECT_TRUE(dialog->isVisible());
    setReceivers({true, false});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull());

    open();
    // The signal alone is emitted and the channel stays connected, so the dialog can be opened and
    // loaded again below.
    emit appData->channel()->sessionEnded();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull());

    // Dropped while the please-wait box paints, and under the error window.
    for (const char *when : {"wait", "error"}) {
        SCOPED_TRACE(when);
        open();
        type(spin("agcScale"), QStringLiteral("31"));
        scriptStatus("Receiver", "ApplySettings", ErrorPermissionDenied);
        const bool atWait = QByteArray(when) == "wait";
        // A zero timer fires when events are first processed after the click. For "wait" that is
        // under the please-wait box; for "error" three timers in a row, each started by the one
        // before, put the signal off until the error window is up. Either way the dialog is closed
        // while its own Apply is still running, and the click has to return all the same.
        QTimer::singleShot(0, [&] {
            if (atWait) {
                emit appData->channel()->sessionEnded();
                return;
            }
            QTimer::singleShot(0, [&] {
                QTimer::singleShot(0, [&] { emit appData->channel()->sessionEnded(); });
            });
        });
        ModalCloser closer;
        click("apply");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(dialog.isNull());
    }
}

TEST_F(ReceiverControlDialogTest, ChannelDialogOpensItOnlyWhileTheReceiverIsConnected)
{
    setReceivers({false, true});
    QPointer<ChannelDialog> channelDialog = new ChannelDialog(appData, 1);
    channelDialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(channelDialog));
    // Hides the fixture's open() in this test; here the channel dialog makes the receiver dialog.
    auto *open = channelDialog->findChild<QPushButton *>(QStringLiteral("openRxControl"));
    ASSERT_NE(open, nullptr);
    ASSERT_TRUE(open->isVisible());
    QTest::mouseClick(open, Qt::LeftButton);
    dialog = channelDialog->findChild<ReceiverControlDialog *>();
    ASSERT_FALSE(dialog.isNull());
    EXPECT_TRUE(dialog->isModal());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->channel(), 1);

    click("cancel");
    // The connection that open() makes is absent here, so the deletion has to come from the
    // dialogs themselves.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull());
    EXPECT_TRUE(channelDialog->isVisible());
    delete channelDialog.data();
}

// A setting the receiver would not give is disabled, says why and is not
// sent; the receiver still gets the apply for what was edited.
TEST_F(ReceiverControlDialogTest, AnUnreadSettingIsNeverSent)
{
    // The setting can fail in two ways: the call itself fails, or the call succeeds and the reply
    // carries an error status. The rate of 5 in that reply must not be taken for a value.
    for (bool unavailable : {false, true}) {
        SCOPED_TRACE(unavailable ? "unavailable" : "refused");
        fake.reset();
        scriptAll();
        if (unavailable)
            fake.fail(path("Receiver", "GetBitRate"), grpc::StatusCode::UNAVAILABLE, "Socket closed");
        else
            script("Receiver", "GetBitRate", "status { code: 3 description: \"busy\" } channel: 1 rate: 5");
        open();
        QDoubleSpinBox *bitRate = spin("bitRate");
        EXPECT_FALSE(bitRate->isEnabled());
        EXPECT_EQ(bitRate->toolTip(), unavailable ? QStringLiteral("Could not be read: Socket closed")
                                                  : QStringLiteral("Could not be read: busy"));
        // A disabled field cannot get the focus, so the signal is emitted by hand; even then the
        // field must stay unmarked.
        emit bitRate->editingFinished();
        type(spin("agcScale"), "30");
        EXPECT_TRUE(applyAndClose());
        EXPECT_EQ(fake.callCount(path("Receiver", "SetBitRate")), 0);
        EXPECT_EQ(fake.callCount(path("Receiver", "SetAgcScale")), 1);
    }
}
