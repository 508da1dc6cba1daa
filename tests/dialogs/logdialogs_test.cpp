// Starting a log and the log settings against the fake controller.

#include "dialogtest.h"
#include "simclienttest.h"

#include "dialogs/logsettingsdialog.h"
#include "dialogs/logstartdialog.h"
#include "rpc/clientchannel.h"
#include "rpc/logclientservice.h"
#include "state/appsettings.h"
#include "support/clienttest.h"
#include "support/windows.h"
#include "widgets/errordialog.h"
#include "widgets/formstate.h"
#include "widgets/switchbutton.h"

#include "nv-log.pb.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace Veltrane;
using namespace Veltrane::Test;
namespace Log = Veltrane::Norvastile::Proto::Log;

namespace {

// The fake controller scripts replies and counts calls under this path, so the method has to be
// spelled as in the log service.
std::string logPath(const char *method)
{
    return ClientTest::path("Log", method);
}

// Compares the whole text and returns the first match, or null when no button has that text.
QPushButton *button(QWidget *dialog, const QString &text)
{
    for (QPushButton *candidate : dialog->findChildren<QPushButton *>())
        if (candidate->text() == text)
            return candidate;
    return nullptr;
}

// The error window a press of the dialog's button brings up: its title,
// header and lines, read as it comes and then closed.
struct Report
{
    QString title, header, lines;
};

Report pressAndReadReport(QWidget *dialog, const QString &text)
{
    Report report;
    // Set up before the click, because the error window comes up while the click is still being
    // handled. The callback writes to the local report by reference, so the window has to open and
    // close before this function returns. With no window the strings stay empty and the caller's
    // comparisons fail.
    onNextModal([&report](QWidget *modal) {
        report.title = modal->windowTitle();
        // The labels are found by object name, so renaming them in the error window breaks this
        // reader.
        report.header = modal->findChild<QLabel *>("header")->text();
        report.lines = modal->findChild<QLabel *>("message")->text();
        modal->close();
    });
    QTest::mouseClick(button(dialog, text), Qt::LeftButton);
    return report;
}

class LogDialogTest : public ClientTest
{
protected:
    LogDialogTest()
    {
        // The service is registered before the connection is made, and the dialogs look it up
        // through appData.
        log = addService<LogClientService>();
        EXPECT_TRUE(connectAndWait());
    }

    QSharedPointer<LogClientService> log;
};

} // namespace

// --- start logging -------------------------------------------------------------

TEST_F(LogDialogTest, StartRemembersNameAndDescriptionAcrossRestarts)
{
    // No code is set: a default reply counts as success, as the accepted dialog below shows.
    StatusReply ok;
    fake.reply(logPath("Start"), ok);
    appData->settings()->setLogName("Pass 7");
    // The line break and the tags must come through as typed. Read as rich text, the tags would
    // vanish from the plain text compared below.
    appData->settings()->setLogDescription("first line\nsecond <b>line</b>");

    LogStartDialog dialog(appData);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Start Logging");
    QLineEdit *name = dialog.findChild<QLineEdit *>();
    QTextEdit *description = dialog.findChild<QTextEdit *>();
    EXPECT_EQ(name->text(), "Pass 7");
    EXPECT_EQ(description->toPlainText(), "first line\nsecond <b>line</b>");

    name->clear();
    QTest::keyClicks(name, "Pass 8");
    description->setPlainText("east <i>west</i>");
    QTest::mouseClick(button(&dialog, "Start"), Qt::LeftButton);
    // Checked straight after the click, without waiting: the request is answered and the dialog
    // closed before the click returns.
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
    const auto request = fake.lastRequest<Log::StartRequest>(logPath("Start"));
    EXPECT_EQ(request.name(), "Pass 8");
    EXPECT_EQ(request.description(), "east <i>west</i>");

    AppSettings restarted; // loads from the store
    EXPECT_EQ(restarted.logName(), "Pass 8");
    EXPECT_EQ(restarted.logDescription(), "east <i>west</i>");
}

TEST_F(LogDialogTest, CancelAndAMissingServiceStartNothing)
{
    appData->settings()->setLogName("kept");
    {
        // In its own scope, so this dialog is gone before the service is unregistered for the
        // second half.
        LogStartDialog dialog(appData);
        dialog.show();
        dialog.findChild<QLineEdit *>()->setText("typed");
        QTest::mouseClick(button(&dialog, "Cancel"), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }
    // Without the service the dialog still closes as accepted, but it makes no call and does not
    // remember the name typed.
    appData->serviceManager().toStrongRef()->unregisterService(LogClientService::serviceId());
    {
        LogStartDialog dialog(appData);
        dialog.show();
        dialog.findChild<QLineEdit *>()->setText("typed");
        QTest::mouseClick(button(&dialog, "Start"), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    EXPECT_EQ(fake.callCount(logPath("Start")), 0);
    EXPECT_EQ(appData->settings()->logName(), "kept");
    // Setting a name changes only the settings in memory. A fresh AppSettings still reads an empty
    // name, so neither dialog has written to the store; a successful start does, as the test
    // before this one shows.
    EXPECT_EQ(AppSettings().logName(), "");
}

// --- log settings ----------------------------------------------------------------

namespace {

class LogSettingsTest : public LogDialogTest
{
protected:
    LogSettingsTest()
    {
        // The controller every test here starts from: three rates with 10 Hz set, all data items
        // present, and both writes accepted. A test changes a part of it by scripting that method
        // again before it creates its dialog, as the later reply replaces the earlier one.
        rates({1, 10, 100});
        rate(10);
        dataItems(Log::NumOfDataItems);
        StatusReply ok;
        fake.reply(logPath("SetRate"), ok);
        fake.reply(logPath("SetDataItems"), ok);
    }

    // The first count items, every third one on.
    void dataItems(int count)
    {
        Log::GetDataItemsReply items;
        for (int i = 0; i < count; ++i) {
            auto *item = items.add_items();
            // The id is simply the index, which lets the tests compare ids with loop counters.
            // With a count of 5, items 0 and 3 are on and 1, 2 and 4 off; a count of 0 gives a
            // reply without items.
            item->set_id(static_cast<Log::DataItem>(i));
            item->set_enable(i % 3 == 0);
        }
        fake.reply(logPath("GetDataItems"), items);
    }

    // An empty list is allowed and makes a successful reply that offers no rate.
    void rates(std::initializer_list<int> values)
    {
        Log::GetSupportedRatesReply reply;
        for (int value : values)
            reply.add_rate(value);
        fake.reply(logPath("GetSupportedRates"), reply);
    }
    void rate(int value)
    {
        Log::GetRateReply reply;
        reply.set_rate(value);
        fake.reply(logPath("GetRate"), reply);
    }

    static QStringList items(const QComboBox *combo)
    {
        QStringList texts;
        for (int i = 0; i < combo->count(); ++i)
            texts << combo->itemText(i);
        return texts;
    }

    static QList<SwitchButton *> switches(const QWidget *dialog)
    {
        // Always one entry per data item, null where the dialog has no such switch, so that the
        // list index equals the item's id.
        QList<SwitchButton *> all;
        for (int i = 0; i < Log::NumOfDataItems; ++i)
            all << dialog->findChild<SwitchButton *>(QStringLiteral("dataItem%1").arg(i));
        return all;
    }
};

} // namespace

TEST_F(LogSettingsTest, LoadsRatesAndItemsOncePerStart)
{
    LogSettingsDialog dialog(appData);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Log Settings");
    QComboBox *combo = dialog.findChild<QComboBox *>();
    EXPECT_EQ(items(combo), QStringList({"1 Hz", "10 Hz", "100 Hz"}));
    EXPECT_EQ(combo->currentText(), "10 Hz");
    EXPECT_TRUE(combo->isEnabled());
    const QList<SwitchButton *> all = switches(&dialog);
    // Checked before the loop uses the pointers. Other tests index the same list without asking
    // again.
    ASSERT_FALSE(all.contains(nullptr));
    for (int i = 0; i < Log::NumOfDataItems; ++i) {
        EXPECT_EQ(all[i]->isChecked(), i % 3 == 0) << i;
        EXPECT_TRUE(all[i]->isEnabled());
    }
    EXPECT_EQ(all[0]->text(), "Az Op. Mode");
    EXPECT_EQ(all[33]->text(), "El Accel, Actual");
    // Items 16 to 31 are the sixteen channels, so channel n has the id n + 15: Channel 1 is 16 and
    // Channel 16 is 31.
    EXPECT_EQ(all[16]->text(), "Channel 1");
    EXPECT_EQ(all[31]->text(), "Channel 16");
    EXPECT_EQ(all[35]->text(), "Track Flags");

    appData->channel()->restartAsyncStreams();
    // The count says only that the second read has arrived. Events are then processed so that the
    // dialog can take in the answers, and the list must still hold three rates, not six.
    ASSERT_TRUE(waitUntil([&] { return fake.callCount(logPath("GetRate")) == 2; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(items(combo), QStringList({"1 Hz", "10 Hz", "100 Hz"}));
}

TEST_F(LogSettingsTest, ApplySendsTheRateAndAllItems)
{
    LogSettingsDialog dialog(appData);
    dialog.show();
    // Index 2 is 100 Hz, in place of the 10 Hz loaded. Item 1 starts off, as 1 is no multiple of
    // 3, so the click turns it on.
    dialog.findChild<QComboBox *>()->setCurrentIndex(2);
    QTest::mouseClick(switches(&dialog)[1], Qt::LeftButton);
    QTest::mouseClick(button(&dialog, "Apply"), Qt::LeftButton);

    EXPECT_EQ(fake.lastRequest<Log::SetRateRequest>(logPath("SetRate")).rate(), 100);
    const auto sent = fake.lastRequest<Log::SetDataItemsRequest>(logPath("SetDataItems"));
    // The write carries the whole set in id order, not just the switch that was changed.
    ASSERT_EQ(sent.items_size(), Log::NumOfDataItems);
    for (int i = 0; i < Log::NumOfDataItems; ++i) {
        EXPECT_EQ(sent.items(i).id(), i);
        EXPECT_EQ(sent.items(i).enable(), i % 3 == 0 || i == 1) << i;
    }
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(LogSettingsTest, EnterAppliesWhatIsShownAndTogglesNoSwitch)
{
    // In the rate list or on a switch: the dialog's Apply, nothing else.
    for (const bool onSwitch : {false, true}) {
        SCOPED_TRACE(onSwitch ? "switch" : "rate");
        // The fake keeps counting across both rounds, so each compares with its own starting
        // count. Without this, the second round could pass on the request left by the first.
        const int applied = fake.callCount(logPath("SetDataItems"));
        LogSettingsDialog dialog(appData);
        ASSERT_TRUE(showActive(&dialog));
        // The cast gives both branches of the conditional a common type, since a switch and a
        // combo box pointer do not convert to each other.
        QWidget *field = onSwitch ? static_cast<QWidget *>(switches(&dialog)[0])
                                  : dialog.findChild<QComboBox *>();
        ASSERT_TRUE(giveFocus(field));
        QTest::keyClick(field, Qt::Key_Return);

        ASSERT_EQ(fake.callCount(logPath("SetDataItems")), applied + 1);
        EXPECT_EQ(fake.lastRequest<Log::SetRateRequest>(logPath("SetRate")).rate(), 10);
        const auto sent = fake.lastRequest<Log::SetDataItemsRequest>(logPath("SetDataItems"));
        ASSERT_EQ(sent.items_size(), Log::NumOfDataItems);
        for (int i = 0; i < Log::NumOfDataItems; ++i)
            EXPECT_EQ(sent.items(i).enable(), i % 3 == 0) << i;
        // Item 0 is on and, in the second round, has the focus. Had Return toggled it, it would be
        // off here and in the request.
        EXPECT_TRUE(switches(&dialog)[0]->isChecked());
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
}

TEST_F(LogSettingsTest, ValuesThatWereNotReadAreNeverSent)
{
    const struct
    {
        const char *name;
        std::function<void()> script;
        bool rateBoxLive; // both rate reads went through
        // Not the same as rateBoxLive: with 20 set and only 1, 10 and 100 offered, the box is
        // enabled but has nothing selected, so no rate is sent.
        bool rateSent;
        bool itemsLive;
        const char *rateShown;
    } cases[] = {
        {"rate unread", [&] { fake.fail(logPath("GetRate"), grpc::StatusCode::UNAVAILABLE); },
         false, false, true, ""},
        {"rate refused",
         [&] {
             Log::GetRateReply refused;
             refused.mutable_status()->set_code(ErrorNotAllowed);
             // The refused reply carries 1, which is one of the rates on offer. A dialog that
             // ignored the status would show "1 Hz" and send it back.
             refused.set_rate(1);
             fake.reply(logPath("GetRate"), refused);
         },
         false, false, true, ""},
        {"rates unread",
         [&] { fake.fail(logPath("GetSupportedRates"), grpc::StatusCode::UNAVAILABLE); }, false,
         false, true, ""},
        {"rate unknown", [&] { rate(20); }, true, false, true, ""},
        {"no rates", [&] { rates({}); }, true, false, true, ""},
        {"items unread",
         [&] { fake.fail(logPath("GetDataItems"), grpc::StatusCode::PERMISSION_DENIED); }, true,
         true, false, "10 Hz"},
        {"items refused",
         [&] {
             Log::GetDataItemsReply refused;
             refused.mutable_status()->set_code(ErrorNotAllowed);
             // An enabled item inside a refusal: it must not bring any switch to life.
             refused.add_items()->set_enable(true);
             fake.reply(logPath("GetDataItems"), refused);
         },
         true, true, false, "10 Hz"},
        {"no items", [&] { dataItems(0); }, true, true, false, "10 Hz"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the scripts and call counts of the case before, so the counts below are 0 or 1 for
        // this case alone. The good replies are then scripted again, and the case's own script
        // comes last to override one of them.
        fake.reset();
        rates({1, 10, 100});
        rate(10);
        dataItems(Log::NumOfDataItems);
        StatusReply ok;
        fake.reply(logPath("SetRate"), ok);
        fake.reply(logPath("SetDataItems"), ok);
        c.script();

        LogSettingsDialog dialog(appData);
        dialog.show();
        EXPECT_EQ(dialog.findChild<QComboBox *>()->isEnabled(), c.rateBoxLive);
        // A rate that was not read, or not offered, shows as none.
        EXPECT_EQ(dialog.findChild<QComboBox *>()->currentText(), QString::fromLatin1(c.rateShown));
        EXPECT_EQ(switches(&dialog)[0]->isEnabled(), c.itemsLive);
        QTest::mouseClick(button(&dialog, "Apply"), Qt::LeftButton);
        // The two writes are independent: what was read is still sent when the other part is
        // missing. Leaving a part out is no error, so the dialog is accepted in every case.
        EXPECT_EQ(fake.callCount(logPath("SetRate")), c.rateSent ? 1 : 0);
        EXPECT_EQ(fake.callCount(logPath("SetDataItems")), c.itemsLive ? 1 : 0);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
}

TEST_F(LogSettingsTest, AFailedApplyIsReportedAndTheDialogStays)
{
    StatusReply refused;
    refused.set_code(ErrorNotSupported);
    refused.set_description("Rate not supported");
    fake.reply(logPath("SetRate"), refused);
    // The two writes fail in different ways, one by a status in the reply and one by the call
    // itself. Both lines must appear in the report, so the refused rate may not keep the items
    // from being tried.
    fake.fail(logPath("SetDataItems"), grpc::StatusCode::PERMISSION_DENIED);

    LogSettingsDialog dialog(appData);
    dialog.show();
    const Report report = pressAndReadReport(&dialog, "Apply");
    EXPECT_EQ(report.title, "Error Occurred");
    EXPECT_TRUE(report.header.startsWith("Failed to apply log settings.")) << report.header.toStdString();
    EXPECT_EQ(report.lines, "Rate - Rate not supported<br/>Data Items - Permission Denied!");
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_NE(dialog.result(), QDialog::Accepted);
}

// The streams stopping disable it; the session ending closes it, and so it
// closes with its session, not with a restart of the streams.
TEST_F(LogSettingsTest, StreamsStoppingDisablesTheSessionEndingCloses)
{
    LogSettingsDialog dialog(appData);
    dialog.show();
    appData->channel()->stopAsyncStreams();
    // The stop reaches the dialog through the event loop, so this has to wait for it.
    ASSERT_TRUE(waitUntil([&] { return !dialog.findChild<QComboBox *>()->isEnabled(); }));
    EXPECT_FALSE(switches(&dialog)[5]->isEnabled());
    EXPECT_TRUE(dialog.isVisible());
    QTest::mouseClick(button(&dialog, "Apply"), Qt::LeftButton); // nothing to send
    EXPECT_EQ(fake.callCount(logPath("SetRate")), 0);
    EXPECT_EQ(fake.callCount(logPath("SetDataItems")), 0);

    // Shown again, since the next part needs an open dialog to see the session's end close it.
    dialog.show();
    appData->channel()->startAsyncStreams();
    appData->channel()->disconnectFromHost();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

// A log start asked for in one session is not answered in another.
TEST_F(LogDialogTest, TheStartClosesWithItsSessionNotWithTheStreams)
{
    appData->channel()->startAsyncStreams();
    LogStartDialog dialog(appData);
    dialog.show();
    // A restart stops and starts the streams within the same session. Events are processed
    // afterwards so that a close queued by it would show before the check.
    appData->channel()->restartAsyncStreams();
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog.isVisible());
    // Disconnecting ends the session and must close the dialog at once, without a wait and without
    // a Start having been sent.
    appData->channel()->disconnectFromHost();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(fake.callCount(logPath("Start")), 0);
}

TEST_F(LogSettingsTest, OnlyTheItemsTheReplyHeldAreLiveAndSent)
{
    // Items 0 to 4 are in the reply. The rest must be disabled and say why in their tool tip,
    // while the five that were read have none.
    dataItems(5);
    LogSettingsDialog dialog(appData);
    dialog.show();
    const QList<SwitchButton *> all = switches(&dialog);
    for (int i = 0; i < Log::NumOfDataItems; ++i) {
        EXPECT_EQ(all[i]->isEnabled(), i < 5) << i;
        EXPECT_EQ(all[i]->toolTip().isEmpty(), i < 5) << i;
    }
    EXPECT_EQ(all[5]->toolTip(), "Could not be read: not in the controller's reply");
    QTest::mouseClick(all[1], Qt::LeftButton);
    QTest::mouseClick(button(&dialog, "Apply"), Qt::LeftButton);

    const auto sent = fake.lastRequest<Log::SetDataItemsRequest>(logPath("SetDataItems"));
    // Five and no more: sending the unread ones would overwrite values the operator never saw.
    // With item 1 clicked on, 0, 1 and 3 are enabled.
    ASSERT_EQ(sent.items_size(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(sent.items(i).id(), i);
        EXPECT_EQ(sent.items(i).enable(), i % 3 == 0 || i == 1) << i;
    }
}

TEST_F(LogSettingsTest, ARefusedItemsWriteKeepsTheDialogOpenWithItsLine)
{
    // Only the items are refused; the rate write keeps its good reply from the constructor, so the
    // report has a single line.
    fake.reply(logPath("SetDataItems"), statusReply(ErrorNotAllowed, "Logging is running"));
    LogSettingsDialog dialog(appData);
    dialog.show();
    EXPECT_EQ(pressAndReadReport(&dialog, "Apply").lines, "Data Items - Logging is running");
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_NE(dialog.result(), QDialog::Accepted);
}

TEST_F(LogDialogTest, ARefusedStartIsReportedAndTheDialogStaysOpen)
{
    fake.reply(logPath("Start"), statusReply(ErrorAlreadyOpen, "A log is running"));
    LogStartDialog dialog(appData);
    dialog.show();
    const Report report = pressAndReadReport(&dialog, "Start");
    EXPECT_EQ(report.title, "Error Occurred");
    EXPECT_TRUE(report.header.startsWith("Failed to start logging. The following errors occurred:"))
        << report.header.toStdString();
    EXPECT_EQ(report.lines, "Start - A log is running");
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    // Exactly one call: the refused start was sent and is not tried again behind the operator's
    // back.
    EXPECT_EQ(fake.callCount(logPath("Start")), 1);
}

namespace {

// Log Settings against the simulated controller, which checks the tokens.
class LogSettingsSimTest : public SimClientTest
{
protected:
    // The test logs in again by hand with the same user and password, so the two places have to
    // agree.
    LogSettingsSimTest() : SimClientTest(ControllerSimOptions::quiet("operator", "pw:log"))
    {
        log = add<LogClientService>();
    }

    QSharedPointer<LogClientService> log;
};

} // namespace

// The same user logging in again continues the session: the stream restart
// loads the dialog again, and the operator's edits stay as they were,
// marked, for Apply to send.
TEST_F(LogSettingsSimTest, EditsOutliveTheSameUsersLogInAndApplySendsThem)
{
    // The log-in comes before the dialog, because this controller checks tokens and would not
    // answer the dialog's reads without one.
    ASSERT_TRUE(logIn());
    const std::string itemsRead = ClientTest::path("Log", "GetDataItems");
    LogSettingsDialog dialog(appData);
    dialog.show();
    ASSERT_TRUE(waitUntil([&] { return sim->fake().calls(itemsRead).size() == 1; }));
    QCoreApplication::processEvents();
    auto *combo = dialog.findChild<QComboBox *>();
    auto *item = dialog.findChild<SwitchButton *>(QStringLiteral("dataItem5"));
    const FormState *marks = dialog.findChild<FormState *>();
    ASSERT_TRUE(combo && item && marks);
    ASSERT_TRUE(item->isEnabled());
    // The choice below takes index 1, or index 2 when 1 is the current one, so at least three
    // rates are needed.
    ASSERT_GT(combo->count(), 2);
    const bool wasLogged = item->isChecked();
    // Neither the controller's rate nor the first offered (which a list
    // filled again would show by itself).
    const int rate = combo->itemData(combo->currentIndex() == 1 ? 2 : 1).toInt();
    combo->setCurrentIndex(combo->findData(rate));
    QTest::mouseClick(item, Qt::LeftButton);
    // Both edits have to be marked before the log-in, or the same checks after the reload would
    // prove nothing.
    ASSERT_TRUE(marks->isChanged(combo));
    ASSERT_TRUE(marks->isChanged(item));

    const quint64 session = appData->channel()->sessionNumber();
    // As the log-in dialog does it.
    ASSERT_FALSE(static_cast<bool>(auth->login("operator", "pw:log")));
    // These calls return an error object that is true on failure, hence the ASSERT_FALSE. The new
    // token is fetched before the streams restart, so the reload runs with it.
    ASSERT_FALSE(static_cast<bool>(auth->refreshAccessToken()));
    appData->channel()->restartAsyncStreams();
    // The second read of the items shows that the reload has really happened. Without it the edits
    // would be intact just because nothing had touched them yet.
    ASSERT_TRUE(waitUntil([&] { return sim->fake().calls(itemsRead).size() == 2; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(appData->channel()->sessionNumber(), session);
    ASSERT_TRUE(dialog.isVisible());
    EXPECT_EQ(combo->currentData().toInt(), rate);
    EXPECT_EQ(item->isChecked(), !wasLogged);
    EXPECT_TRUE(marks->isChanged(combo));
    EXPECT_TRUE(marks->isChanged(item));

    QTest::mouseClick(button(&dialog, "Apply"), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Read back from the controller through the service, not from the widgets, to show that the
    // edits arrived there.
    int controllerRate = 0;
    ASSERT_FALSE(static_cast<bool>(log->getRate(controllerRate)));
    EXPECT_EQ(controllerRate, rate);
    QVector<bool> items;
    int count = 0;
    ASSERT_FALSE(static_cast<bool>(log->getDataItems(items, count)));
    // Guards the access to item 5 below.
    ASSERT_GT(count, 5);
    EXPECT_EQ(items[5], !wasLogged);
}
