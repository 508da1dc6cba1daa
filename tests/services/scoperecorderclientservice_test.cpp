/*
 * Checks the recorder client service against a fake controller, from commands and getters through
 * lists and event signals to downloading a snapshot into a file. A download opens its target
 * first, makes the call, then takes the chunks as they arrive, writing the bytes and reporting a
 * percentage until the stream ends, a chunk carries a refusal or a write fails. Its result comes
 * from that ending, not from whether all announced chunks arrived. The last test runs a download
 * on a pool thread beside other calls on the same service.
 */
#include "rpc/clientchannel.h"
#include "services/scoperecorderclientservice.h"
#include "support/clienttest.h"

#include "nv-scoperecorder.pb.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QMetaType>
#include <QMutex>
#include <QMutexLocker>
#include <QRunnable>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <limits>
#include <vector>

using namespace Veltrane;
using namespace Veltrane::Test;
namespace Recorder = Veltrane::Norvastile::Proto::ScopeRecorder;

namespace {

std::string recorderPath(const char *method)
{
    return ClientTest::path("ScopeRecorder", method);
}

const std::string eventsPath = recorderPath("GetEvents");
const std::string downloadPath = recorderPath("DownloadSnapshot");

Recorder::GetSnapshotsReply snapshot(const char *id, Recorder::GetSnapshotsReply::SnapshotStatus status)
{
    Recorder::GetSnapshotsReply s;
    s.set_id(id);
    s.set_status(status);
    return s;
}

// number and total feed the progress and do not decide where the data lands in the file, so they
// may be out of range or out of order. The status stays unset, which counts as no refusal.
Recorder::DownloadSnapshotReply chunk(int64_t number, int64_t total, const std::string &data)
{
    Recorder::DownloadSnapshotReply c;
    c.set_number(number);
    c.set_total(total);
    c.set_data(data);
    return c;
}

// A chunk that ends the download with the controller's refusal.
Recorder::DownloadSnapshotReply refused(StatusCode code, const std::string &text)
{
    // Carries data and a position as well, so a client that looked at the status too late would
    // write "not written" and report 66.
    Recorder::DownloadSnapshotReply c = chunk(2, 3, "not written");
    *c.mutable_status() = statusReply(code, text);
    return c;
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    // The marker keeps a file that can't be opened apart from an empty one, which the
    // permission-denied download is expected to leave.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

class ScopeRecorderTest : public ClientTest
{
protected:
    ScopeRecorderTest()
    {
        recorder = addService<ScopeRecorderClientService>();
        connectToFake();
    }

    ~ScopeRecorderTest() override { appData->channel()->stopAsyncStreams(); }

    // Downloads id into name in the temporary folder; the progress reports
    // go to progress.
    StatusReply download(const QString &name, QVector<int> *progress = nullptr, const char *id = "snap-1")
    {
        // A callback is passed even when progress is null; it then drops the reports. A download
        // without any callback has to be made on the service directly.
        return recorder->downloadSnapshot(id, dir.filePath(name), [progress](int percent) {
            if (progress)
                progress->append(percent);
        });
    }

    QSharedPointer<ScopeRecorderClientService> recorder;
    QTemporaryDir dir;
};

} // namespace

TEST(ScopeRecorderClientServiceIdentity, IdNameMetatypesAndTheFrameworksRunningFlag)
{
    SettingsSandbox settings;
    CaDirectory ca;
    auto appData = QSharedPointer<AppData>::create();
    ScopeRecorderClientService service(appData);

    EXPECT_EQ(service.id(), QStringLiteral("{5D95C0B3-DD8C-4279-97B4-E131B313BB97}"));
    EXPECT_EQ(ScopeRecorderClientService::serviceId(), service.id());
    EXPECT_EQ(service.name(), QStringLiteral("Scope Recorder Client Service"));
    EXPECT_TRUE(service.dependencies().isEmpty());
    EXPECT_EQ(service.startupType(), Common::Service::Automatic);
    EXPECT_FALSE(service.isRunning());
    // GetSnapshotsReply is the argument of the three snapshot signals, and a queued connection
    // needs its type registered.
    for (const char *name : {"Veltrane::Norvastile::Proto::ScopeRecorder::Event",
                             "Veltrane::Norvastile::Proto::ScopeRecorder::GetSnapshotsReply"})
        EXPECT_NE(QMetaType::type(name), int(QMetaType::UnknownType)) << name;

    // Without a channel: code 1, no file touched, no progress.
    QTemporaryDir dir;
    int reports = 0;
    // Without a channel the return has to come before the target is opened for writing, or an
    // empty file would be left behind.
    const StatusReply result =
        service.downloadSnapshot("s", dir.filePath("s.cdf"), [&reports](int) { ++reports; });
    EXPECT_EQ(result.code(), ErrorUnknown);
    EXPECT_FALSE(QFile::exists(dir.filePath("s.cdf")));
    EXPECT_EQ(reports, 0);
}

TEST(SnapshotProgress, TruncatedPercentWithinZeroToHundred)
{
    struct Case
    {
        qint64 number, total;
        int percent;
    };
    // The ratio is taken in floating point and cut, not rounded: 2/3 gives 66.67 and so 66.
    // Integer arithmetic with number * 100 first would turn 29/100 into 29 and overflow for the
    // largest qint64. A total of zero or less gives 0; 7/4 is 175 and is capped at 100, -1/4 is
    // -25 and is raised to 0.
    const Case cases[] = {
        {1, 3, 33}, {2, 3, 66}, {3, 3, 100}, {29, 100, 28}, // 0.29 x 100 is just below 29
        {0, 5, 0},  {5, 0, 0},  {5, -2, 0},  {-1, 4, 0},   {7, 4, 100},
        {std::numeric_limits<qint64>::max(), 1, 100},
    };
    for (const Case &c : cases)
        EXPECT_EQ(snapshotProgress(c.number, c.total), c.percent) << c.number << "/" << c.total;
}

// --- settings and commands -----------------------------------------------------

TEST_F(ScopeRecorderTest, CommandsAndSettersSendTheirFieldsAndTakeTheReplysStatus)
{
    struct Case
    {
        const char *method;
        std::function<Core::Status(ScopeRecorderClientService &)> call;
        std::string request;
        // Whether the service hands on the controller's text: the configuration calls and the
        // deletion do, the others return the code alone.
        bool withText;
    };
    using Items = QVector<Recorder::ConfigItem>;
    // The expected requests are protobuf wire bytes. 0x08 is field 1 and 0x10 field 2, each as a
    // varint; 0x0a is field 1 with a length in front. 300 needs two bytes: 0xac gives 44 in its
    // low seven bits, 0x02 adds 2 * 128 = 256. The item list is packed: 2 bytes long, then 3 and 1
    // in the caller's order.
    const Case cases[] = {
        {"Start", [](ScopeRecorderClientService &s) { return s.startRecorder(); }, "", false},
        {"Stop", [](ScopeRecorderClientService &s) { return s.stopRecorder(); }, "", false},
        {"Trigger", [](ScopeRecorderClientService &s) { return s.trigger(); }, "", false},
        {"SetActiveChannel", [](ScopeRecorderClientService &s) { return s.setActiveChannel(2); },
         std::string("\x08\x02", 2), false},
        // The times travel in field 2.
        {"SetPreTriggerTime", [](ScopeRecorderClientService &s) { return s.setPreTriggerTime(5); },
         std::string("\x10\x05", 2), false},
        {"SetPostTriggerTime", [](ScopeRecorderClientService &s) { return s.setPostTriggerTime(300); },
         std::string("\x10\xac\x02", 3), false},
        {"LoadConfiguration",
         [](ScopeRecorderClientService &s) {
             return s.loadConfiguration(Items{Recorder::CI_PostTriggerTime, Recorder::CI_ActiveChannel});
         },
         std::string("\x0a\x02\x03\x01", 4), true},
        {"SaveConfiguration",
         [](ScopeRecorderClientService &s) { return s.saveConfiguration(Items{Recorder::CI_MaxSnapshots}); },
         std::string("\x0a\x01\x04", 3), true},
        {"DeleteSnapshot", [](ScopeRecorderClientService &s) { return s.deleteSnapshot("snap-3"); },
         std::string("\x0a\x06snap-3", 8), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.method);
        const std::string path = recorderPath(c.method);
        fake.reply(path, statusReply(ErrorNotFound, "no such thing"));
        const Core::Status result = c.call(*recorder);
        EXPECT_EQ(result.code(), ErrorNotFound);
        EXPECT_EQ(result.message(), c.withText ? QStringLiteral("no such thing") : QString());
        ASSERT_EQ(fake.callCount(path), 1);
        EXPECT_EQ(fake.lastCall(path)->requests.at(0), c.request);
    }
}

TEST_F(ScopeRecorderTest, GettersTakeTheCodeAndWriteTheirValues)
{
    // Works for any reply with a status field; inside this test it hides the chunk helper of the
    // same name.
    auto refused = [](auto reply) {
        *reply.mutable_status() = statusReply(ErrorNotAllowed, "text not taken");
        return reply;
    };
    Recorder::IsRunningReply running;
    running.set_running(true);
    fake.reply(recorderPath("IsRunning"), refused(running));
    Recorder::IsTriggerReadyReply ready;
    ready.set_ready(true);
    fake.reply(recorderPath("IsTriggerReady"), refused(ready));
    Recorder::GetActiveChannelReply active;
    active.set_id(4);
    active.set_name("Ch 5");
    fake.reply(recorderPath("GetActiveChannel"), refused(active));
    Recorder::GetPreTriggerTimeReply pre;
    pre.set_time(12);
    fake.reply(recorderPath("GetPreTriggerTime"), refused(pre));
    Recorder::GetPostTriggerTimeReply post;
    post.set_time(34);
    fake.reply(recorderPath("GetPostTriggerTime"), refused(post));

    // The start values differ from those in the replies, so a skipped write would be noticed.
    bool isRunning = false, isReady = false;
    int id = 0, preTime = 0, postTime = 0;
    QString name;
    // A braced list is evaluated from left to right and in full, so the five calls have been made
    // before the first check.
    for (const Core::Status &status :
         {recorder->isRunning(isRunning), recorder->isTriggerReady(isReady), recorder->getActiveChannel(id, name),
          recorder->getPreTriggerTime(preTime), recorder->getPostTriggerTime(postTime)}) {
        EXPECT_EQ(status.code(), ErrorNotAllowed);
        EXPECT_TRUE(status.message().isEmpty());
    }
    EXPECT_TRUE(isRunning);
    EXPECT_TRUE(isReady);
    EXPECT_EQ(id, 4);
    EXPECT_EQ(name, QStringLiteral("Ch 5"));
    EXPECT_EQ(preTime, 12);
    EXPECT_EQ(postTime, 34);

    fake.stop();
    // No reply holds -1, so it shows that a failed call leaves the argument alone.
    preTime = -1;
    EXPECT_EQ(recorder->getPreTriggerTime(preTime).code(), ErrorGrpc);
    EXPECT_EQ(preTime, -1);
}

TEST_F(ScopeRecorderTest, ListsAppendAndChannelNamesGoToTheirIds)
{
    fake.stream(recorderPath("GetSnapshots"),
                std::vector<Recorder::GetSnapshotsReply>{snapshot("b", Recorder::GetSnapshotsReply::SS_Recording),
                                                         snapshot("c", Recorder::GetSnapshotsReply::SS_Finished)});
    // Already holds one entry, so a getter that cleared its argument would end with two instead of
    // three.
    QVector<Recorder::GetSnapshotsReply> snapshots{snapshot("a", Recorder::GetSnapshotsReply::SS_Finished)};
    EXPECT_FALSE(static_cast<bool>(recorder->getSnapshots(snapshots)));
    ASSERT_EQ(snapshots.size(), 3);
    EXPECT_EQ(snapshots[1].id(), "b");
    EXPECT_EQ(snapshots[2].status(), Recorder::GetSnapshotsReply::SS_Finished);

    std::vector<Recorder::GetChannelsReply> channels(3);
    // B with id 1 is appended to the empty list, X with id 9 lies beyond the end and is appended
    // too, then A goes in at 0 in front of both.
    const int ids[] = {1, 9, 0};
    const char *names[] = {"B", "X", "A"};
    for (size_t i = 0; i < channels.size(); ++i) {
        channels[i].set_id(ids[i]);
        channels[i].set_name(names[i]);
    }
    fake.stream(recorderPath("GetChannels"), channels);
    QVector<QString> list;
    EXPECT_FALSE(static_cast<bool>(recorder->getChannels(list)));
    EXPECT_EQ(list, QVector<QString>({"A", "B", "X"}));

    // A channel refused by its code is none: no empty name, and the read
    // reports the refusal.
    *channels[0].mutable_status() = statusReply(ErrorNotAllowed, "no channels now");
    // The refused B comes first and the list stays empty, so X and A behind it are not taken:
    // reading ends at the refusal.
    fake.stream(recorderPath("GetChannels"), channels);
    list.clear();
    const Core::Status refused = recorder->getChannels(list);
    EXPECT_EQ(refused.code(), ErrorNotAllowed);
    EXPECT_EQ(refused.message(), QStringLiteral("no channels now"));
    EXPECT_TRUE(list.isEmpty());
}

TEST_F(ScopeRecorderTest, EventsAreDispatchedWithEmptyPayloadsForMissingOnes)
{
    QObject context;
    QStringList log;
    // Gives id and numeric status, so the finished snapshot s1 reads "s1/2" and an unset one "/0".
    auto text = [](const Recorder::GetSnapshotsReply &s) {
        return QStringLiteral("%1/%2").arg(QString::fromStdString(s.id())).arg(s.status());
    };
    QObject::connect(
        recorder.data(), &ScopeRecorderClientService::onRunningChanged, &context,
        [&log](bool running) { log << QStringLiteral("running %1").arg(running); }, Qt::QueuedConnection);
    QObject::connect(
        recorder.data(), &ScopeRecorderClientService::onChannelChanged, &context,
        [&log](int channel) { log << QStringLiteral("channel %1").arg(channel); }, Qt::QueuedConnection);
    QObject::connect(
        recorder.data(), &ScopeRecorderClientService::onTriggerReadyChanged, &context,
        [&log](bool ready) { log << QStringLiteral("ready %1").arg(ready); }, Qt::QueuedConnection);
    QObject::connect(
        recorder.data(), &ScopeRecorderClientService::onSnapshotCreated, &context,
        [&](const Recorder::GetSnapshotsReply &s) { log << "created " + text(s); }, Qt::QueuedConnection);
    QObject::connect(
        recorder.data(), &ScopeRecorderClientService::onSnapshotFinished, &context,
        [&](const Recorder::GetSnapshotsReply &s) { log << "finished " + text(s); }, Qt::QueuedConnection);
    QObject::connect(
        recorder.data(), &ScopeRecorderClientService::onSnapshotDeleted, &context,
        [&](const Recorder::GetSnapshotsReply &s) { log << "deleted " + text(s); }, Qt::QueuedConnection);

    auto typed = [](int type) {
        Recorder::Event e;
        e.set_type(static_cast<Recorder::Event::Type>(type));
        return e;
    };
    auto withSnapshot = [&](int type) {
        Recorder::Event e = typed(type);
        *e.mutable_snapshot() = snapshot("s1", Recorder::GetSnapshotsReply::SS_Finished);
        return e;
    };
    Recorder::Event ready = typed(Recorder::Event::TriggerReadyChanged);
    ready.mutable_trigger()->set_ready(true);
    Recorder::Event channel = typed(Recorder::Event::ChannelChanged);
    channel.mutable_activechannel()->set_id(6);
    Recorder::Event pre = typed(Recorder::Event::PreTriggerTimeChanged);
    pre.mutable_pretrigger()->set_time(3);

    struct Case
    {
        Recorder::Event event;
        const char *expected;
    };
    // A null expectation means the event gives no signal. The payload alone starts nothing: types
    // 11 and 99 carry a snapshot and stay silent. TriggerReadyChanged, ChannelChanged and
    // SnapshotCreated without their payload still give a signal, filled with protobuf's defaults.
    const Case cases[] = {
        {typed(Recorder::Event::Started), "running 1"},
        {typed(Recorder::Event::Stopped), "running 0"},
        {typed(Recorder::Event::Triggered), nullptr},
        {ready, "ready 1"},
        {typed(Recorder::Event::TriggerReadyChanged), "ready 0"},
        {channel, "channel 6"},
        {typed(Recorder::Event::ChannelChanged), "channel 0"},
        {pre, nullptr},
        {typed(Recorder::Event::PostTriggerTimeChanged), nullptr},
        {typed(Recorder::Event::MaxSnapshotsChanged), nullptr},
        {withSnapshot(Recorder::Event::SnapshotCreated), "created s1/2"},
        {typed(Recorder::Event::SnapshotCreated), "created /0"},
        {withSnapshot(Recorder::Event::SnapshotFinished), "finished s1/2"},
        {withSnapshot(Recorder::Event::SnapshotDeleted), "deleted s1/2"},
        {withSnapshot(11), nullptr},
        {withSnapshot(99), nullptr},
    };

    fake.eventStream(eventsPath);
    appData->channel()->startAsyncStreams();
    ASSERT_TRUE(fake.waitForOpenStreams(eventsPath, 1));
    QStringList expected;
    for (const Case &c : cases) {
        ASSERT_EQ(fake.push(eventsPath, c.event), 1);
        if (c.expected)
            expected << QString::fromUtf8(c.expected);
    }
    // The table ends with two silent events, so a wait for its ten entries could finish before
    // they were handled. This closing event brings an eleventh entry, and a stray signal from
    // those two would show up ahead of it.
    fake.push(eventsPath, typed(Recorder::Event::Started));
    expected << QStringLiteral("running 1");
    ASSERT_TRUE(waitUntil([&] { return log.size() >= expected.size(); }));
    EXPECT_EQ(log, expected);
}

// --- download ------------------------------------------------------------------

TEST_F(ScopeRecorderTest, DownloadWritesTheChunksInOrderAndReportsProgress)
{
    Recorder::DownloadSnapshotReply first = chunk(1, 3, "abc");
    // Running marks a chunk of a stream under way; id and name are not
    // looked at.
    *first.mutable_status() = statusReply(Running, "sending");
    first.set_id("other");
    // The middle chunk starts with a zero byte, so its length is given outright; taken as a C
    // string it would be empty.
    fake.stream(downloadPath, std::vector<Recorder::DownloadSnapshotReply>{first, chunk(2, 3, std::string("\0d", 2)),
                                                                            chunk(3, 3, "ef")});
    // An earlier file of that name is replaced.
    QFile old(dir.filePath("s.cdf"));
    // The old text is longer than the seven new bytes, so a leftover tail would show. It is closed
    // before the download so that none of its buffered bytes are written later.
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old content that is longer");
    old.close();

    QVector<int> progress;
    // The id holds a non-ASCII letter, which has to reach the request as the same UTF-8 bytes.
    const StatusReply result = download("s.cdf", &progress, "snap-\xc3\xa9");
    EXPECT_EQ(result.code(), Success);
    EXPECT_TRUE(result.description().empty());
    EXPECT_EQ(progress, QVector<int>({33, 66, 100}));
    EXPECT_EQ(contents(dir.filePath("s.cdf")), QByteArray("abc\0def", 7));
    EXPECT_EQ(fake.lastRequest<Recorder::DownloadSnapshotRequest>(downloadPath).id(), "snap-\xc3\xa9");
}

TEST_F(ScopeRecorderTest, DownloadProgressStaysWithinZeroToHundred)
{
    // 29/100 is cut to 28, totals of 0 and -1 give 0, 250/100 is capped at 100 and -4/100 raised
    // to 0. The file still reads abcde: odd numbers neither reject nor move a chunk, and the
    // reports may go backwards.
    fake.stream(downloadPath, std::vector<Recorder::DownloadSnapshotReply>{
                                  chunk(29, 100, "a"), chunk(1, 0, "b"), chunk(3, -1, "c"), chunk(250, 100, "d"),
                                  chunk(-4, 100, "e")});
    QVector<int> progress;
    EXPECT_EQ(download("p.cdf", &progress).code(), Success);
    EXPECT_EQ(progress, QVector<int>({28, 0, 0, 100, 0}));
    EXPECT_EQ(contents(dir.filePath("p.cdf")), QByteArray("abcde"));

    // No callback at all is fine too.
    EXPECT_EQ(recorder->downloadSnapshot("x", dir.filePath("q.cdf"), nullptr).code(), Success);
}

TEST_F(ScopeRecorderTest, DownloadFailuresAndWhatTheyLeaveInTheFile)
{
    struct Case
    {
        const char *name;
        std::vector<Recorder::DownloadSnapshotReply> chunks;
        grpc::Status end;
        int code;
        const char *description; // null: any non-empty text
        QByteArray file;
        QVector<int> progress;
    };
    // Ending with OK after 2 of 3 chunks is a success. UNAVAILABLE gives the gRPC code with its
    // text, while PERMISSION_DENIED has its own code and a fixed wording in place of "role". A
    // refusal in a chunk wins over the stream's OK, and neither that chunk nor the one behind it
    // is written or reported.
    const Case cases[] = {
        {"ended early by the controller", {chunk(1, 3, "ab"), chunk(2, 3, "cd")}, grpc::Status::OK, Success, "",
         "abcd", {33, 66}},
        {"broken part-way", {chunk(1, 2, "ab")}, grpc::Status(grpc::StatusCode::UNAVAILABLE, "link lost"),
         ErrorGrpc, "link lost", "ab", {50}},
        {"permission denied", {}, grpc::Status(grpc::StatusCode::PERMISSION_DENIED, "role"),
         ErrorPermissionDenied, "Permission Denied!", "", {}},
        {"refused in a chunk", {chunk(1, 3, "ab"), refused(ErrorNotFound, "Snapshot gone"), chunk(3, 3, "ef")},
         grpc::Status::OK, ErrorNotFound, "Snapshot gone", "ab", {33}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fake.stream(downloadPath, c.chunks, c.end);
        const QString file = QStringLiteral("%1.cdf").arg(c.name);
        QFile existing(dir.filePath(file));
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        // Shows that the target is emptied even when no chunk comes: after the permission-denied
        // case the file is empty and no longer "previous". Bytes received before a failure are
        // kept.
        existing.write("previous");
        existing.close();

        QVector<int> progress;
        const StatusReply result = download(file, &progress);
        EXPECT_EQ(result.code(), c.code);
        EXPECT_EQ(result.description(), c.description);
        EXPECT_EQ(contents(dir.filePath(file)), c.file);
        EXPECT_EQ(progress, c.progress);
    }
}

TEST_F(ScopeRecorderTest, DownloadToAnUnwritablePlaceIsAFailure)
{
    fake.stream(downloadPath, std::vector<Recorder::DownloadSnapshotReply>{chunk(1, 2, "ab"), chunk(2, 2, "cd")});

    // A missing folder: code 1, no call, no progress.
    QVector<int> progress;
    // The call count of 0 fixes the order: the file is opened before the controller is asked, so a
    // bad path costs no call.
    const StatusReply missing = download("no/such/folder/s.cdf", &progress);
    EXPECT_EQ(missing.code(), ErrorUnknown);
    EXPECT_EQ(fake.callCount(downloadPath), 0);
    EXPECT_TRUE(progress.isEmpty());

#ifdef Q_OS_LINUX
    // A device that takes no bytes: the first write fails, with the file's
    // error text, and the call is given up.
    if (QFile::exists(QStringLiteral("/dev/full"))) {
        // Here opening works and the call is made, hence a count of 1. QFile buffers writes by
        // default, so the failure has to be brought out at the chunk itself; noticed at closing,
        // it would come after a progress report.
        const StatusReply full = recorder->downloadSnapshot("snap-1", QStringLiteral("/dev/full"),
                                                            [&progress](int percent) { progress << percent; });
        EXPECT_EQ(full.code(), ErrorUnknown);
        EXPECT_FALSE(full.description().empty());
        EXPECT_TRUE(progress.isEmpty());
        EXPECT_EQ(fake.callCount(downloadPath), 1);
    }
#endif
}

TEST_F(ScopeRecorderTest, DownloadRunsOnAPoolThreadWhileTheGuiThreadCalls)
{
    // Registered as an open stream, not a fixed list, so the test decides when the chunks and the
    // end arrive.
    fake.eventStream(downloadPath);
    fake.reply(recorderPath("Trigger"), statusReply(Success, ""));

    QMutex mutex;
    QVector<int> progress;
    QVector<QThread *> threads;
    std::atomic<bool> done{false};
    StatusReply result;
    QThread *worker = nullptr;
    // Declared after everything the job captures by reference. Its destructor waits for the job,
    // so on an early return those variables still exist.
    QThreadPool pool;
    pool.start(QRunnable::create([&] {
        {
            // The braces release the lock before the download: the callback takes the same
            // non-recursive mutex on this thread and would otherwise block forever.
            QMutexLocker lock(&mutex);
            worker = QThread::currentThread();
        }
        const StatusReply reply = recorder->downloadSnapshot("snap-1", dir.filePath("bg.cdf"), [&](int percent) {
            QMutexLocker lock(&mutex);
            progress << percent;
            threads << QThread::currentThread();
        });
        QMutexLocker lock(&mutex);
        result = reply;
        done = true;
    }));

    ASSERT_TRUE(fake.waitForOpenStreams(downloadPath, 1));
    fake.push(downloadPath, chunk(1, 2, "12"));
    // These calls run while the download still waits for its second chunk; they would hang if it
    // kept other calls on the service out.
    for (int i = 0; i < 10; ++i)
        EXPECT_FALSE(static_cast<bool>(recorder->trigger()));
    fake.push(downloadPath, chunk(2, 2, "34"));
    // waitForDone() has no time limit here and the download returns once its stream ends, so the
    // stream has to be ended first.
    fake.endStreams(downloadPath);
    pool.waitForDone();

    // The job is over, so its variables are read without the mutex. Progress is reported on the
    // thread that called downloadSnapshot(), so a caller on a pool thread has to pass the values
    // on before touching the GUI.
    ASSERT_TRUE(done);
    EXPECT_EQ(result.code(), Success);
    EXPECT_EQ(progress, QVector<int>({50, 100}));
    for (QThread *thread : threads)
        EXPECT_EQ(thread, worker);
    EXPECT_NE(worker, QThread::currentThread());
    EXPECT_EQ(contents(dir.filePath("bg.cdf")), QByteArray("1234"));
}
