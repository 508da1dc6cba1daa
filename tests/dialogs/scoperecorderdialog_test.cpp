// The scope recorder dialog: its load, arming and triggering, the controls
// following the recorder, and the snapshots downloaded or deleted.

#include "dialogtest.h"

#include "dialogs/downloaddialog.h"
#include "dialogs/scoperecorderdialog.h"
#include "rpc/clientchannel.h"
#include "services/scoperecorderclientservice.h"
#include "state/appsettings.h"
#include "support/clienttest.h"
#include "ui/modalscript.h"
#include "widgets/switchbutton.h"

#include "nv-scoperecorder.pb.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace Veltrane;
using namespace Veltrane::Test;
namespace Recorder = Veltrane::Norvastile::Proto::ScopeRecorder;

namespace {

// The fake server files its scripted replies and call counts under these full paths. They end in
// "/" plus the method name, which is why the arming tests can cut everything up to the last slash
// and compare plain method names.
std::string recorderPath(const char *method)
{
    return ClientTest::path("ScopeRecorder", method);
}

// The event stream, the reads and the download have named paths. Commands such as Start or
// SaveConfiguration are built with recorderPath where they are used.
const std::string eventsPath = recorderPath("GetEvents");
const std::string runningPath = recorderPath("IsRunning");
const std::string readyPath = recorderPath("IsTriggerReady");
const std::string channelsPath = recorderPath("GetChannels");
const std::string activePath = recorderPath("GetActiveChannel");
const std::string prePath = recorderPath("GetPreTriggerTime");
const std::string postPath = recorderPath("GetPostTriggerTime");
const std::string snapshotsPath = recorderPath("GetSnapshots");
const std::string downloadPath = recorderPath("DownloadSnapshot");

// A finished snapshot of a fixed size; id, name and time vary. The name may be empty, as for s2,
// and the file name then has to come from the id.
Recorder::GetSnapshotsReply snapshot(const std::string &id, const std::string &name, qint64 datetime)
{
    Recorder::GetSnapshotsReply s;
    s.set_id(id);
    s.set_name(name);
    s.set_size(10);
    s.set_datetime(datetime);
    s.set_status(Recorder::GetSnapshotsReply::SS_Finished);
    return s;
}

// Matches the visible text exactly and returns null when no button carries it. Callers use the
// result directly, so a changed label has to be changed here in the tests too.
QPushButton *button(QWidget *dialog, const QString &text)
{
    for (QPushButton *candidate : dialog->findChildren<QPushButton *>())
        if (candidate->text() == text)
            return candidate;
    return nullptr;
}

// The constructor scripts an answer for the calls the dialog makes, describing a stopped recorder
// with three channels and three snapshots. A test then replaces single replies and calls open().
// What is scripted before open() is seen by the load; what is scripted later is seen when the
// dialog next asks, for instance after pushRunning().
class ScopeRecorderDialogTest : public ClientTest
{
protected:
    ScopeRecorderDialogTest()
    {
        recorder = addService<ScopeRecorderClientService>();
        fake.eventStream(eventsPath);
        std::vector<Recorder::GetChannelsReply> channels;
        for (const char *name : {"Sum", "Azimuth", "Elevation"}) {
            Recorder::GetChannelsReply channel;
            // The id is the list size before the append, so Sum gets 0, Azimuth 1 and Elevation 2.
            // Ids therefore equal combo box indexes, and the active id 1 below is Azimuth.
            channel.set_id(int(channels.size()));
            channel.set_name(name);
            channels.push_back(channel);
        }
        fake.stream(channelsPath, channels);
        // The names are picked to collide: "Run 3/4" and "run 34" both reduce to the stem "run
        // 34", while the unnamed s2 falls back to its id. The download and deletion tests depend
        // on this.
        fake.stream(snapshotsPath, std::vector<Recorder::GetSnapshotsReply>{
                                       snapshot("s1", "Run 3/4", 1000),
                                       snapshot("s2", "", 2000),
                                       snapshot("s3", "run 34", 3000)});
        Recorder::GetActiveChannelReply active;
        active.set_id(1);
        active.set_name("Azimuth");
        fake.reply(activePath, active);
        Recorder::GetPreTriggerTimeReply pre;
        pre.set_time(4);
        fake.reply(prePath, pre);
        Recorder::GetPostTriggerTimeReply post;
        post.set_time(9);
        fake.reply(postPath, post);
        setRecorder(false, false);
        // A StatusReply left at its defaults counts as success, so every command listed here is
        // accepted unless a test scripts a refusal.
        StatusReply ok;
        for (const char *method : {"SetActiveChannel", "SetPreTriggerTime", "SetPostTriggerTime",
                                   "SaveConfiguration", "Start", "Stop", "Trigger",
                                   "DeleteSnapshot"})
            fake.reply(recorderPath(method), ok);
        // The reply is computed from the request, so the content of a downloaded file tells which
        // snapshot was asked for. One part, number 1 of 1, is the whole download.
        fake.onEachRequest<Recorder::DownloadSnapshotRequest, Recorder::DownloadSnapshotReply>(
            downloadPath,
            [](const Recorder::DownloadSnapshotRequest &request,
               std::vector<Recorder::DownloadSnapshotReply> *replies)
                -> std::optional<grpc::Status> {
                Recorder::DownloadSnapshotReply reply;
                reply.set_number(1);
                reply.set_total(1);
                reply.set_data("content of " + request.id());
                replies->push_back(reply);
                return grpc::Status::OK;
            });
    }

    // The order matters: workers finish first, then the events they queued are delivered while the
    // dialog still exists, then the dialog goes, and the streams stop last. The base class part,
    // which holds appData, is destroyed only after this body. Deleting a null dialog is harmless
    // if open() ended early.
    ~ScopeRecorderDialogTest() override
    {
        EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(30000));
        QCoreApplication::processEvents();
        delete dialog;
        appData->channel()->stopAsyncStreams();
    }

    // Changes what the fake will answer and tells the dialog nothing. Use pushRunning() when an
    // open dialog has to notice.
    void setRecorder(bool running, bool ready)
    {
        Recorder::IsRunningReply runningReply;
        runningReply.set_running(running);
        fake.reply(runningPath, runningReply);
        Recorder::IsTriggerReadyReply readyReply;
        readyReply.set_ready(ready);
        fake.reply(readyPath, readyReply);
    }

    // Connects, starts the streams and opens the dialog on the loaded list.
    void open()
    {
        ASSERT_TRUE(connectAndWait());
        // Without running streams the dialog keeps its controls disabled and reads nothing, so
        // they are started before it is created.
        ASSERT_TRUE(restartStreamsAndWait(eventsPath));
        dialog = new ScopeRecorderDialog(appData);
        dialog->show();
        table = dialog->findChild<QTableView *>();
        // The snapshot list arrives asynchronously. The 3 matches the constructor's list, so a
        // test that scripts another number of snapshots cannot wait here.
        ASSERT_TRUE(waitUntil([this] { return table->model()->rowCount() == 3; }));
        channel = dialog->findChild<QComboBox *>();
        // The two spin boxes are told apart by their order among the dialog's children alone: the
        // first is the pre-trigger time, the second the post-trigger time.
        // LoadShowsTheControllersSettings pins this with the values 4 and 9.
        const auto boxes = dialog->findChildren<QSpinBox *>();
        ASSERT_EQ(boxes.size(), 2);
        pre = boxes[0];
        post = boxes[1];
        // The switches are recognized by their text for the on state, not the text on display,
        // which may just as well be "Recorder Disabled" or a dash when the dialog opens.
        for (SwitchButton *candidate : dialog->findChildren<SwitchButton *>()) {
            if (candidate->onText() == QLatin1String("Recorder Enabled"))
                recorderSwitch = candidate;
            else if (candidate->onText() == QLatin1String("Trigger"))
                trigger = candidate;
        }
        ASSERT_TRUE(channel && recorderSwitch && trigger);
    }

    // The controller's running and trigger-ready events reach the dialog.
    void pushRunning(bool running, bool ready)
    {
        // Scripted before the event is pushed, because the event makes the dialog read both values
        // again. The event itself says only started or stopped; readiness travels in the reply.
        setRecorder(running, ready);
        Recorder::Event event;
        event.set_type(running ? Recorder::Event::Started : Recorder::Event::Stopped);
        // Taken before the push, so that the new read cannot be missed. A higher count proves that
        // the dialog asked, not that its controls have changed yet, so callers wait for the
        // control they check.
        const int before = fake.callCount(readyPath);
        fake.push(eventsPath, event);
        // updateControls asks again, on this thread.
        ASSERT_TRUE(waitUntil([&] { return fake.callCount(readyPath) > before; }));
    }

    // Stands in for the user at folder questions: it answers with the directory set here and
    // records what was asked. With no directory set, the question counts as cancelled.
    DesktopAnswers answers;
    QSharedPointer<ScopeRecorderClientService> recorder;
    // Created by open() or by the test itself and deleted in the destructor. The widget pointers
    // below are found inside it and are valid only as long as it lives.
    ScopeRecorderDialog *dialog = nullptr;
    QTableView *table = nullptr;
    QComboBox *channel = nullptr;
    QSpinBox *pre = nullptr;
    QSpinBox *post = nullptr;
    SwitchButton *recorderSwitch = nullptr;
    SwitchButton *trigger = nullptr;
    // Removed with the fixture's members, after the destructor body has waited for the thread
    // pool, so no worker is still writing into it.
    QTemporaryDir dir;
};

} // namespace

// The stem is the lower-cased name without the characters a file name cannot hold: "Run 3/4"
// becomes "run 34". If nothing is left of the name, the id is treated the same way, "S:2" giving
// "s2", and after that the fixed word "snapshot" is used.
TEST(ScopeRecorderFileStem, NameThenIdThenSnapshot)
{
    EXPECT_EQ(ScopeRecorderDialog::fileStem("s1", "Run 3/4"), "run 34");
    EXPECT_EQ(ScopeRecorderDialog::fileStem("S:2", ""), "s2");
    EXPECT_EQ(ScopeRecorderDialog::fileStem("S:2", "/?*"), "s2");
    // Two dots are dropped altogether, in the name as in the id, so the stem can never point to a
    // parent folder.
    EXPECT_EQ(ScopeRecorderDialog::fileStem("..", ".."), "snapshot");
    EXPECT_EQ(ScopeRecorderDialog::fileStem("", ""), "snapshot");
}

// Neither connected nor streaming, the dialog has to come up with its controls off and without a
// single IsRunning call.
TEST_F(ScopeRecorderDialogTest, EverythingDisabledUntilTheStreamsStart)
{
    dialog = new ScopeRecorderDialog(appData);
    EXPECT_EQ(dialog->windowTitle(), "Scope Recorder");
    // The recorder is neither enabled nor disabled as far as anyone read.
    int dashes = 0;
    for (SwitchButton *candidate : dialog->findChildren<SwitchButton *>()) {
        EXPECT_FALSE(candidate->isChecked());
        if (candidate->text() == QStringLiteral("\u2013"))
            ++dashes;
    }
    // One switch shows the dash, the recorder's. The trigger switch has no unknown text, but it
    // must still be unchecked.
    EXPECT_EQ(dashes, 1);
    // Walks over all child widgets and picks the controls by type, so a combo box, spin box or
    // button added later is covered too.
    for (QWidget *control : dialog->findChildren<QWidget *>()) {
        if (qobject_cast<QComboBox *>(control) || qobject_cast<QSpinBox *>(control)
            || qobject_cast<QPushButton *>(control)) {
            EXPECT_FALSE(control->isEnabled()) << control->metaObject()->className();
        }
    }
    EXPECT_EQ(fake.callCount(runningPath), 0);
}

TEST_F(ScopeRecorderDialogTest, LoadShowsTheControllersSettings)
{
    open();
    EXPECT_EQ(channel->count(), 3);
    EXPECT_EQ(channel->currentText(), "Azimuth");
    // The item data carries the controller's channel id, and this is what arming sends back.
    EXPECT_EQ(channel->currentData().toInt(), 1);
    EXPECT_EQ(pre->value(), 4);
    EXPECT_EQ(post->value(), 9);
    EXPECT_EQ(recorderSwitch->text(), "Recorder Disabled");
    EXPECT_TRUE(recorderSwitch->isEnabled());
    EXPECT_TRUE(channel->isEnabled());
    EXPECT_TRUE(pre->isEnabled());
    // The trigger needs a recorder that is running and ready; this one is stopped.
    EXPECT_FALSE(trigger->isEnabled());
    EXPECT_TRUE(button(dialog, "Download")->isEnabled());
    // Hidden columns stay in the model, so column numbers used on its indexes still count them.
    EXPECT_TRUE(table->isColumnHidden(0));
    EXPECT_TRUE(table->isColumnHidden(3));
}

TEST_F(ScopeRecorderDialogTest, FailedReadsShowNoValue)
{
    // Replaces the constructor's replies before the load. Each setting is read on its own: the
    // failed pre-trigger time must not take the post-trigger time with it.
    fake.fail(prePath, grpc::StatusCode::UNAVAILABLE, "down");
    fake.fail(channelsPath, grpc::StatusCode::UNAVAILABLE, "down");
    open();
    // The text is compared because value() returns a number even when none was read; only the dash
    // shows that the time is unknown.
    EXPECT_EQ(pre->text(), QStringLiteral("\u2013"));
    EXPECT_EQ(post->value(), 9);
    EXPECT_EQ(channel->count(), 0);
    EXPECT_EQ(channel->currentIndex(), -1);
}

// Settings can be changed only while the recorder is stopped, and the trigger is offered only when
// it is both running and ready. The case false/true checks that readiness alone is not enough.
TEST_F(ScopeRecorderDialogTest, RunningAndReadyTable)
{
    struct Case
    {
        bool running, ready;
    };
    open();
    for (const Case c : {Case{true, true}, Case{true, false}, Case{false, true}, Case{false, false}}) {
        pushRunning(c.running, c.ready);
        // The switch does not change between the first two cases, so this wait can pass at once.
        // The round of events after it lets pending updates finish before the other controls are
        // compared.
        ASSERT_TRUE(waitUntil([&] { return recorderSwitch->isChecked() == c.running; }));
        QCoreApplication::processEvents();
        // The flags print as numbers, so running but not ready is labelled "1/0" in a failure
        // message.
        const std::string label = std::to_string(c.running) + "/" + std::to_string(c.ready);
        EXPECT_EQ(recorderSwitch->text(), c.running ? "Recorder Enabled" : "Recorder Disabled") << label;
        EXPECT_EQ(channel->isEnabled(), !c.running) << label;
        EXPECT_EQ(pre->isEnabled(), !c.running) << label;
        EXPECT_EQ(post->isEnabled(), !c.running) << label;
        EXPECT_EQ(trigger->isEnabled(), c.running && c.ready) << label;
        EXPECT_EQ(trigger->isChecked(), c.running && c.ready) << label;
    }
}

TEST_F(ScopeRecorderDialogTest, OpenedWhileRecording)
{
    // Set before open(), so the state comes from the initial load, not from an event as in the
    // table above.
    setRecorder(true, true);
    open();
    EXPECT_EQ(recorderSwitch->text(), "Recorder Enabled");
    EXPECT_FALSE(channel->isEnabled());
    EXPECT_FALSE(pre->isEnabled());
    EXPECT_TRUE(trigger->isEnabled());
    EXPECT_TRUE(trigger->isChecked());
}

TEST_F(ScopeRecorderDialogTest, ArmingSendsTheSettingsSavesThemAndStarts)
{
    open();
    channel->setCurrentIndex(2);
    // The index 2 and the times 0 and 1 all differ from the loaded 1, 4 and 9, so a dialog that
    // sent back what it had read would be caught.
    pre->setValue(0);
    post->setValue(1);
    // The fake does not start running because Start was called. The state the dialog reads after
    // the click has to be scripted beforehand.
    setRecorder(true, false);
    // The commands go out within the click itself, so the call list can be checked right after it
    // without waiting.
    QTest::mouseClick(recorderSwitch, Qt::LeftButton);

    std::vector<std::string> order;
    // Keeps the commands and drops the reads in between. The list starts with the test, so it
    // would also show a setting sent while the dialog was loading.
    for (const auto &call : fake.calls())
        if (call.method.find("/Set") != std::string::npos || call.method.find("Save") != std::string::npos
            || call.method.find("/Start") != std::string::npos)
            order.push_back(call.method.substr(call.method.rfind('/') + 1));
    EXPECT_EQ(order, (std::vector<std::string>{"SetActiveChannel", "SetPreTriggerTime",
                                               "SetPostTriggerTime", "SaveConfiguration", "Start"}));
    EXPECT_EQ(fake.lastRequest<Recorder::SetActiveChannelRequest>(recorderPath("SetActiveChannel")).id(), 2);
    EXPECT_EQ(fake.lastRequest<Recorder::SetPreTriggerTimeRequest>(recorderPath("SetPreTriggerTime")).time(), 0);
    EXPECT_EQ(fake.lastRequest<Recorder::SetPostTriggerTimeRequest>(recorderPath("SetPostTriggerTime")).time(), 1);
    const auto save = fake.lastRequest<Recorder::SaveConfigurationRequest>(recorderPath("SaveConfiguration"));
    // Saving names the three settings explicitly, and it comes after they were set, so the new
    // values are the ones saved.
    ASSERT_EQ(save.items_size(), 3);
    EXPECT_EQ(save.items(0), Recorder::CI_ActiveChannel);
    EXPECT_EQ(save.items(1), Recorder::CI_PreTriggerTime);
    EXPECT_EQ(save.items(2), Recorder::CI_PostTriggerTime);
    EXPECT_EQ(recorderSwitch->text(), "Recorder Enabled");
    EXPECT_FALSE(channel->isEnabled());

    // Scripted first for the same reason as above: after Stop the switch shows what the controller
    // answers.
    setRecorder(false, false);
    QTest::mouseClick(recorderSwitch, Qt::LeftButton);
    EXPECT_EQ(fake.callCount(recorderPath("Stop")), 1);
    EXPECT_EQ(recorderSwitch->text(), "Recorder Disabled");
}

// A refused step stops the arming there: nothing after it is sent, the
// switch reads the recorder as it is, and the refusal is reported.
TEST_F(ScopeRecorderDialogTest, ARefusalStopsTheArmingAndIsReported)
{
    open();
    struct Case
    {
        // The sent list includes the refused call itself, as the refusal is known only from its
        // reply. For SetPreTriggerTime that makes two calls.
        const char *refused;
        std::vector<std::string> sent;
        // Only SaveConfiguration reports the controller's own message, "busy". The other steps
        // show the error code, 11 for ErrorNotAllowed.
        const char *line;
    };
    const Case cases[] = {
        {"SetActiveChannel", {"SetActiveChannel"}, "Channel - Unknown Error (11)"},
        {"SetPreTriggerTime", {"SetActiveChannel", "SetPreTriggerTime"}, "Pre-trigger Time - Unknown Error (11)"},
        {"SetPostTriggerTime", {"SetActiveChannel", "SetPreTriggerTime", "SetPostTriggerTime"},
         "Post-trigger Time - Unknown Error (11)"},
        {"SaveConfiguration",
         {"SetActiveChannel", "SetPreTriggerTime", "SetPostTriggerTime", "SaveConfiguration"},
         "Save configuration failed with error: busy"},
        {"Start", {"SetActiveChannel", "SetPreTriggerTime", "SetPostTriggerTime", "SaveConfiguration", "Start"},
         "Start - Unknown Error (11)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.refused);
        // All five replies are scripted anew in each round; otherwise the refusal of the round
        // before would stay and stop the arming too early.
        for (const char *method : {"SetActiveChannel", "SetPreTriggerTime", "SetPostTriggerTime",
                                   "SaveConfiguration", "Start"})
            fake.reply(recorderPath(method),
                       statusReply(std::string(method) == c.refused ? ErrorNotAllowed : Success, "busy"));
        // The call list grows over all rounds, so only the calls from this position on belong to
        // the current click.
        const size_t before = fake.calls().size();
        const ErrorReport report = closingErrorDialog([&] { QTest::mouseClick(recorderSwitch, Qt::LeftButton); });

        std::vector<std::string> sent;
        const auto calls = fake.calls();
        for (size_t i = before; i < calls.size(); ++i) {
            const std::string method = calls[i].method.substr(calls[i].method.rfind('/') + 1);
            // rfind with position 0 is a test for the beginning of the string, so reads such as
            // GetActiveChannel are left out.
            if (method.rfind("Set", 0) == 0 || method == "SaveConfiguration" || method == "Start")
                sent.push_back(method);
        }
        EXPECT_EQ(sent, c.sent);
        EXPECT_FALSE(recorderSwitch->isChecked());
        EXPECT_EQ(recorderSwitch->text(), "Recorder Disabled");
        EXPECT_TRUE(channel->isEnabled());
        ASSERT_TRUE(report.seen);
        EXPECT_EQ(report.title, "Error Occurred");
        EXPECT_EQ(report.header, "Failed to enable the recorder. The following errors occurred: <br>");
        EXPECT_EQ(report.lines, QString::fromLatin1(c.line));
    }

    // Disarming refused: the switch still reads the running recorder.
    setRecorder(true, false);
    // None of the cases above got the recorder started, so the switch is brought to on through an
    // event before Stop is refused.
    pushRunning(true, false);
    ASSERT_TRUE(waitUntil([this] { return recorderSwitch->isChecked(); }));
    fake.reply(recorderPath("Stop"), statusReply(ErrorNotAllowed, "busy"));
    const ErrorReport report = closingErrorDialog([&] { QTest::mouseClick(recorderSwitch, Qt::LeftButton); });
    EXPECT_EQ(fake.callCount(recorderPath("Stop")), 1);
    EXPECT_TRUE(recorderSwitch->isChecked());
    EXPECT_EQ(report.header, "Failed to disable the recorder. The following errors occurred: <br>");
    EXPECT_EQ(report.lines, "Stop - Unknown Error (11)");
}

TEST_F(ScopeRecorderDialogTest, TriggerSucceedsOrFails)
{
    setRecorder(true, true);
    open();
    QTest::mouseClick(trigger, Qt::LeftButton);
    EXPECT_EQ(fake.callCount(recorderPath("Trigger")), 1);
    // The fake still answers running and ready, yet the trigger is off: after an accepted trigger
    // the dialog waits for the next event before offering it again.
    EXPECT_FALSE(trigger->isChecked());
    EXPECT_FALSE(trigger->isEnabled());

    pushRunning(true, true);
    ASSERT_TRUE(waitUntil([this] { return trigger->isEnabled(); }));
    EXPECT_TRUE(trigger->isChecked());
    // Here the call itself fails, unlike a reply that carries an error, and the report shows the
    // text of that failure.
    fake.fail(recorderPath("Trigger"), grpc::StatusCode::UNAVAILABLE, "no");
    const ErrorReport report = closingErrorDialog([&] { QTest::mouseClick(trigger, Qt::LeftButton); });
    EXPECT_EQ(fake.callCount(recorderPath("Trigger")), 2);
    ASSERT_TRUE(report.seen);
    EXPECT_EQ(report.header, "Failed to trigger the recorder. The following errors occurred: <br>");
    EXPECT_EQ(report.lines, "Trigger - no");
    // The controller still waits for a trigger: the switch says so.
    EXPECT_TRUE(trigger->isChecked());
    EXPECT_TRUE(trigger->isEnabled());
}

TEST_F(ScopeRecorderDialogTest, ReconnectsListEachChannelOnceAndStopsDisable)
{
    open();
    for (int i = 0; i < 2; ++i) {
        // Read before the restart, so that the wait below sees a new load and not an earlier one.
        const int loads = fake.callCount(channelsPath);
        appData->channel()->restartAsyncStreams();
        ASSERT_TRUE(waitUntil([&] { return fake.callCount(channelsPath) > loads; }));
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(waitUntil([this] { return recorderSwitch->isEnabled(); }));
    // Each load lists the channels anew. If they were appended, two reconnects would leave 9
    // entries.
    EXPECT_EQ(channel->count(), 3);

    appData->channel()->stopAsyncStreams();
    ASSERT_TRUE(waitUntil([this] { return !recorderSwitch->isEnabled(); }));
    EXPECT_EQ(recorderSwitch->text(), QStringLiteral("\u2013"));
    // The list type is written out because the elements are pointers to different widget classes
    // and no common type could be deduced from them.
    for (QWidget *control : std::initializer_list<QWidget *>{
             channel, pre, post, button(dialog, "Download"), button(dialog, "Delete"), trigger})
        EXPECT_FALSE(control->isEnabled());
    EXPECT_TRUE(dialog->isVisible());
}

TEST_F(ScopeRecorderDialogTest, DownloadsIntoTheChosenFolderWithCleanNames)
{
    open();
    // Remembered before the click, which replaces the stored folder with the chosen one. The
    // question must still have started at the old folder.
    const QString startedAt = appData->settings()->snapshotsDir();
    answers.directory = dir.path();
    table->selectAll();
    QTest::mouseClick(button(dialog, "Download"), Qt::LeftButton);

    EXPECT_EQ(answers.directoryQuestions, QStringList({"Download Directory @ " + startedAt}));
    EXPECT_EQ(appData->settings()->snapshotsDir(), dir.path());
    // Each of the three downloads has its own request; the progress windows have to be gone as
    // well before the files are looked at.
    ASSERT_TRUE(waitUntil([&] {
        return fake.callCount(downloadPath) == 3 && visibleWindows<DownloadDialog>().isEmpty();
    }));
    ASSERT_TRUE(settle());
    QStringList names = QDir(dir.path()).entryList(QDir::Files);
    names.sort();
    // Two snapshots share the stem "run 34", so the second file gets " (2)" instead of overwriting
    // the first. Sorting puts it in front because a space comes before a dot.
    EXPECT_EQ(names, QStringList({"run 34 (2).cdf", "run 34.cdf", "s2.cdf"}));
    QFile file(dir.filePath("s2.cdf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Checked for s2 only, as its file name is unambiguous; which of the other two got the number
    // is left open.
    EXPECT_EQ(file.readAll(), QByteArray("content of s2"));
}

TEST_F(ScopeRecorderDialogTest, ACancelledQuestionDownloadsNothingAndDeleteAsksPerRow)
{
    open();
    // Stored up front so that a cancelled question can be seen to leave the folder as it was. No
    // answer is set, which means cancel.
    appData->settings()->setSnapshotsDir(dir.path());
    table->selectRow(0);
    QTest::mouseClick(button(dialog, "Download"), Qt::LeftButton);
    EXPECT_EQ(answers.directoryQuestions.size(), 1);
    EXPECT_EQ(appData->settings()->snapshotsDir(), dir.path());
    // Downloads may run on the thread pool. Waiting for it first makes the count of 0 final.
    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(30000));
    EXPECT_EQ(fake.callCount(downloadPath), 0);

    table->selectAll();
    QTest::mouseClick(button(dialog, "Delete"), Qt::LeftButton);
    // One request per selected row, sent within the click.
    EXPECT_EQ(fake.callCount(recorderPath("DeleteSnapshot")), 3);
    EXPECT_EQ(table->model()->rowCount(), 3); // until the controller's events
}

// Each snapshot the controller refuses to delete is one line of one report;
// the others go.
TEST_F(ScopeRecorderDialogTest, RefusedDeletionsAreReportedOneLineEach)
{
    open();
    // Replaces the constructor's fixed reply with one that depends on the id. For s2 the reply
    // stays at its defaults, which is success.
    fake.onUnary<Recorder::DeleteSnapshotRequest, StatusReply>(
        recorderPath("DeleteSnapshot"), [](const Recorder::DeleteSnapshotRequest &request, StatusReply *reply) {
            if (request.id() != "s2")
                *reply = statusReply(ErrorNotAllowed, "Snapshot in use");
            return grpc::Status::OK;
        });
    table->selectAll();
    const ErrorReport report = closingErrorDialog([&] { QTest::mouseClick(button(dialog, "Delete"), Qt::LeftButton); });
    EXPECT_EQ(fake.callCount(recorderPath("DeleteSnapshot")), 3);
    ASSERT_TRUE(report.seen);
    EXPECT_EQ(report.header, "Failed to delete snapshots. The following errors occurred: <br>");
    // The two refused snapshots appear by name, joined by a line break; the accepted s2 is not
    // mentioned.
    EXPECT_EQ(report.lines, "Run 3/4 - Snapshot in use<br/>run 34 - Snapshot in use");
    // The row of s2 stays too: rows go when the controller's event arrives, and the fake sends
    // none.
    EXPECT_EQ(table->model()->rowCount(), 3);
}

TEST_F(ScopeRecorderDialogTest, WithoutTheServiceNothingLoadsOrIsSent)
{
    // Removed before connecting, so the dialog is created on a working connection and lacks
    // nothing but the service.
    appData->serviceManager().toStrongRef()->unregisterService(ScopeRecorderClientService::serviceId());
    ASSERT_TRUE(connectAndWait());
    dialog = new ScopeRecorderDialog(appData);
    EXPECT_EQ(fake.callCount(runningPath), 0);
    const auto switches = dialog->findChildren<SwitchButton *>();
    for (SwitchButton *s : switches)
        EXPECT_FALSE(s->isEnabled());
}

// Arming sends and saves only the settings that were read.
TEST_F(ScopeRecorderDialogTest, ArmingSendsNoChannelOrTimeThatWasNotRead)
{
    // Two kinds of failed read: the pre-trigger call fails outright, while the active channel
    // arrives in a reply that carries an error. The id 2 in that reply must not be used.
    fake.fail(prePath, grpc::StatusCode::UNAVAILABLE, "down");
    Recorder::GetActiveChannelReply refused;
    refused.set_id(2);
    *refused.mutable_status() = statusReply(ErrorNotAllowed, "busy");
    fake.reply(activePath, refused);
    open();
    EXPECT_FALSE(pre->isEnabled());
    EXPECT_EQ(pre->toolTip(), QStringLiteral("Could not be read: down"));
    EXPECT_FALSE(channel->isEnabled());
    // The service takes the code of these replies only.
    EXPECT_EQ(channel->toolTip(), QStringLiteral("Could not be read: Unknown Error (11)"));
    EXPECT_TRUE(post->isEnabled());

    QTest::mouseClick(recorderSwitch, Qt::LeftButton);
    EXPECT_EQ(fake.callCount(recorderPath("Start")), 1);
    EXPECT_EQ(fake.callCount(recorderPath("SetActiveChannel")), 0);
    EXPECT_EQ(fake.callCount(recorderPath("SetPreTriggerTime")), 0);
    // The post-trigger time was the one setting read, so it alone is sent, with its loaded 9, and
    // it is the single item saved.
    EXPECT_EQ(fake.lastRequest<Recorder::SetPostTriggerTimeRequest>(recorderPath("SetPostTriggerTime")).time(), 9);
    const auto saved = fake.lastRequest<Recorder::SaveConfigurationRequest>(recorderPath("SaveConfiguration"));
    ASSERT_EQ(saved.items_size(), 1);
    EXPECT_EQ(saved.items(0), Recorder::CI_PostTriggerTime);
}

// While the recorder's state cannot be read, nothing arms or triggers it.
TEST_F(ScopeRecorderDialogTest, AnUnknownStateOffersNothingUntilItIsRead)
{
    // The reply says running but carries an error, so the flag must not be believed.
    Recorder::IsRunningReply refused;
    refused.set_running(true);
    *refused.mutable_status() = statusReply(ErrorNotAllowed, "busy");
    fake.reply(runningPath, refused);
    open();
    for (QWidget *control : std::initializer_list<QWidget *>{channel, pre, post, recorderSwitch, trigger}) {
        EXPECT_FALSE(control->isEnabled()) << control->metaObject()->className();
        EXPECT_EQ(control->toolTip(), QStringLiteral("Recorder state unknown: Unknown Error (11)"));
    }
    // Neither "Recorder Enabled" nor "Recorder Disabled".
    EXPECT_EQ(recorderSwitch->text(), QStringLiteral("\u2013"));
    EXPECT_FALSE(recorderSwitch->isChecked());
    // Clicks on disabled switches; the counts below show that no command gets out this way either.
    QTest::mouseClick(recorderSwitch, Qt::LeftButton);
    QTest::mouseClick(trigger, Qt::LeftButton);
    EXPECT_EQ(fake.callCount(recorderPath("Start")), 0);
    EXPECT_EQ(fake.callCount(recorderPath("Stop")), 0);
    EXPECT_EQ(fake.callCount(recorderPath("Trigger")), 0);

    // Replaces the refused reply with a valid one and sends an event. The dialog reads again, and
    // the controls and empty tooltips return without reopening it.
    pushRunning(false, false);
    for (QWidget *control : std::initializer_list<QWidget *>{channel, pre, post, recorderSwitch}) {
        EXPECT_TRUE(control->isEnabled()) << control->metaObject()->className();
        EXPECT_TRUE(control->toolTip().isEmpty());
    }
    EXPECT_FALSE(trigger->isEnabled());
}

// Enter in the recorder's fields, with a snapshot selected, downloads,
// deletes and arms nothing.
TEST_F(ScopeRecorderDialogTest, EnterInAFieldPressesNoButton)
{
    // In a QDialog, Enter in a field can press a default button, which here could start a download
    // or delete the selected snapshot.
    open();
    // A folder is ready and the button enabled, so a stray press would really go through and be
    // counted.
    answers.directory = dir.path();
    table->selectRow(0);
    ASSERT_TRUE(button(dialog, "Download")->isEnabled());
    for (QWidget *field : std::initializer_list<QWidget *>{channel, pre, post, table}) {
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Return);
    }
    EXPECT_TRUE(answers.directoryQuestions.isEmpty());
    EXPECT_EQ(fake.callCount(downloadPath), 0);
    EXPECT_EQ(fake.callCount(recorderPath("DeleteSnapshot")), 0);
    EXPECT_EQ(fake.callCount(recorderPath("Start")), 0);
    // Enter must not accept and close the dialog either.
    EXPECT_TRUE(dialog->isVisible());
}
