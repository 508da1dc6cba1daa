/*
 * Exercises the log client service against a fake controller: event dispatch, plain calls, the
 * streamed file list and the file download. Events are pushed into an open stream and come back as
 * signals collected in a list of texts, while the other tests set up a reply or a list of chunks
 * for a path and then make a blocking call. Two kinds of failure are kept apart throughout: a
 * refusal carried inside a reply, and a transport that breaks. They differ in what happens to the
 * caller's output values, so both are checked where it matters.
 */
#include "rpc/clientchannel.h"
#include "rpc/logclientservice.h"
#include "support/clienttest.h"

#include "nv-log.pb.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QMetaType>
#include <QRunnable>
#include <QStringList>
#include <QTemporaryDir>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

using namespace Veltrane;
using namespace Veltrane::Test;
namespace Log = Veltrane::Norvastile::Proto::Log;

namespace {

std::string logPath(const char *method)
{
    return ClientTest::path("Log", method);
}

const std::string eventsPath = logPath("GetEvents");
const std::string downloadPath = logPath("DownloadFile");

// Name and description are derived from the id, so fileRecord("c") is named "run c"; the tests
// tell records apart by the id alone.
Log::GetFilesReply fileRecord(const std::string &id, qint64 size = 0)
{
    Log::GetFilesReply file;
    file.set_id(id);
    file.set_size(size);
    file.set_name("run " + id);
    file.set_description("about " + id);
    file.set_datetime(86400000);
    return file;
}

// The id matches the one the download helper asks for. Number and total are free, even zero or
// negative, and data is a std::string so that it can hold zero bytes.
Log::DownloadFileReply chunk(qint64 number, qint64 total, const std::string &data)
{
    Log::DownloadFileReply reply;
    reply.set_id("f1");
    reply.set_number(number);
    reply.set_total(total);
    reply.set_data(data);
    return reply;
}

// The marker keeps a file that cannot be opened distinct from one that is empty.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

class LogTest : public ClientTest
{
protected:
    LogTest()
    {
        log = addService<LogClientService>();
        connectToFake();
    }

    // The streams are told to stop before the service pointer and the directory are destroyed.
    ~LogTest() override { appData->channel()->stopAsyncStreams(); }

    // Downloads id into localPath; the percentages land in progress.
    StatusReply download(const QString &localPath, QVector<int> &progress)
    {
        return log->downloadFile(QStringLiteral("f1"), localPath,
                                 [&progress](int percent) { progress.append(percent); });
    }

    QSharedPointer<LogClientService> log;
    // Removed with its contents when the fixture goes, and each test has its own fixture, so no
    // test sees another's downloads.
    QTemporaryDir dir;
};

} // namespace

TEST(LogClientServiceIdentity, IdNameAndMetatypes)
{
    SettingsSandbox settings;
    CaDirectory ca;
    auto appData = QSharedPointer<AppData>::create();
    LogClientService log(appData);

    EXPECT_EQ(log.id(), QStringLiteral("{5F13466D-F6B1-43F9-9579-32FF5DF82AA0}"));
    EXPECT_EQ(LogClientService::serviceId(), log.id());
    EXPECT_EQ(log.name(), QStringLiteral("Log Client Service"));
    EXPECT_EQ(log.startupType(), Common::Service::Automatic);
    // Constructing the service does not start it.
    EXPECT_FALSE(log.isRunning());
    for (const char *name : {"Veltrane::Norvastile::Proto::Log::Event",
                             "Veltrane::Norvastile::Proto::Log::GetFilesReply"})
        EXPECT_NE(QMetaType::type(name), int(QMetaType::UnknownType)) << name;
}

TEST_F(LogTest, EventsAreDispatchedByTypeWithDefaultsForMissingPayloads)
{
    QObject context;
    QStringList seen;
    auto fileText = [](const Log::GetFilesReply &f) { return QString::fromStdString(f.id()); };
    // This and the connections below are queued to one context, so texts from different signals
    // still land in the list in the order the signals were emitted.
    QObject::connect(
        log.data(), &LogClientService::onLoggingStarted, &context,
        [&](const Log::GetFilesReply &f) { seen << "started " + fileText(f); },
        Qt::QueuedConnection);
    QObject::connect(
        log.data(), &LogClientService::onLoggingStopped, &context,
        [&](const Log::GetFilesReply &f) { seen << "stopped " + fileText(f); },
        Qt::QueuedConnection);
    QObject::connect(
        log.data(), &LogClientService::onFileDeleted, &context,
        [&](const Log::GetFilesReply &f) { seen << "deleted " + fileText(f); },
        Qt::QueuedConnection);
    // A bool is formatted as an int here, which is why the expected texts say 1 and 0.
    QObject::connect(
        log.data(), &LogClientService::onEnableChanged, &context,
        [&](bool enable) { seen << QStringLiteral("enable %1").arg(enable); },
        Qt::QueuedConnection);
    QObject::connect(
        log.data(), &LogClientService::onRateChanged, &context,
        [&](int32_t rate) { seen << QStringLiteral("rate %1").arg(rate); }, Qt::QueuedConnection);
    QObject::connect(
        log.data(), &LogClientService::onDataItemChanged, &context,
        [&](int id, bool enable) { seen << QStringLiteral("item %1 %2").arg(id).arg(enable); },
        Qt::QueuedConnection);

    // Takes an int rather than the enum so that the table can also send numbers without a name,
    // such as 99.
    auto typed = [](int type) {
        Log::Event e;
        e.set_type(static_cast<Log::Event::Type>(type));
        return e;
    };
    auto withFile = [&](int type, const std::string &id) {
        auto e = typed(type);
        *e.mutable_file() = fileRecord(id);
        return e;
    };
    // The expectation is a list because one event may give several signals, one, or none.
    struct Case
    {
        std::function<Log::Event()> event;
        QStringList expected;
    };
    const Case cases[] = {
        {[&] { return withFile(Log::Event::LogStarted, "a"); }, {"started a"}},
        {[&] { return withFile(Log::Event::LogStopped, "b"); }, {"stopped b"}},
        {[&] { return withFile(Log::Event::FileDeleted, "c"); }, {"deleted c"}},
        {[&] {
             auto e = typed(Log::Event::DataItemsChanged);
             // In message order, whatever the ids.
             for (auto [id, enable] : {std::pair{Log::DI_TRACK_FLAGS, true},
                                       std::pair{Log::DI_OP_MODE_AZ, false},
                                       std::pair{Log::DI_SLAVE_EL, true}}) {
                 // Each pair is appended, so the message holds the ids as 35, 0, 13, and the
                 // signals must follow that order instead of a sorted one.
                 auto *item = e.mutable_dataitems()->add_items();
                 item->set_id(id);
                 item->set_enable(enable);
             }
             return e;
         },
         {"item 35 1", "item 0 0", "item 13 1"}},
        {[&] { return typed(Log::Event::DataItemsChanged); }, {}},
        {[&] {
             auto e = typed(Log::Event::EnableChanged);
             e.mutable_enable()->set_enable(true);
             return e;
         },
         {"enable 1"}},
        {[&] {
             auto e = typed(Log::Event::RateChagned);
             e.mutable_rate()->set_rate(50);
             return e;
         },
         {"rate 50"}},
        // Missing payloads read as defaults.
        {[&] { return typed(Log::Event::EnableChanged); }, {"enable 0"}},
        {[&] { return typed(Log::Event::RateChagned); }, {"rate 0"}},
        {[&] { return typed(Log::Event::LogStopped); }, {"stopped "}},
        // Unknown types: nothing.
        {[&] { return withFile(6, "x"); }, {}},
        {[&] { return withFile(99, "y"); }, {}},
    };

    fake.eventStream(eventsPath);
    appData->channel()->startAsyncStreams();
    ASSERT_TRUE(fake.waitForOpenStreams(eventsPath, 1));
    QStringList expected;
    for (const Case &c : cases) {
        ASSERT_EQ(fake.push(eventsPath, c.event()), 1);
        expected << c.expected;
    }
    // The table ends with events that must stay silent, and silence cannot be waited for. This
    // last event does produce a text, and since the stream keeps its order, the silent ones have
    // been handled once it shows up.
    fake.push(eventsPath, withFile(Log::Event::FileDeleted, "end"));
    expected << "deleted end";
    // Waiting for at least the expected size lets a surplus text end the wait too; the full
    // comparison below then reports it.
    ASSERT_TRUE(waitUntil([&] { return seen.size() >= expected.size(); }));
    EXPECT_EQ(seen, expected);
}

TEST_F(LogTest, DataItemsAreAlwaysThirtySixTakenByPositionWithTheirCount)
{
    const std::string path = logPath("GetDataItems");
    auto replyWith = [&](int count) {
        Log::GetDataItemsReply reply;
        for (int i = 0; i < count; ++i) {
            auto *item = reply.add_items();
            // The ids run backwards against the positions. With 5 entries they are 35 down to 31,
            // yet the values are expected at 0 to 4. The modulo keeps ids in range for 40 entries,
            // where the 37th gets 35 again.
            item->set_id(static_cast<Log::DataItem>(35 - (i % 36))); // ids are not consulted
            item->set_enable(i % 3 != 1);
        }
        fake.reply(path, reply);
    };
    // Starts from 36 times false and overwrites the front. For 5 the result is true, false, true,
    // true, false and then 31 times false; for 40 the last four entries are dropped.
    auto expectedFor = [](int count) {
        QVector<bool> items(36, false);
        for (int i = 0; i < std::min(count, 36); ++i)
            items[i] = i % 3 != 1;
        return items;
    };

    // Covers an empty reply, a short one, an exact one and one that is too long.
    for (int count : {0, 5, 36, 40}) {
        SCOPED_TRACE(count);
        replyWith(count);
        // The two old entries must be replaced, not appended to, and the -1 below shows that the
        // count is written even when it is 0.
        QVector<bool> items{true, true};
        int held = -1;
        EXPECT_EQ(log->getDataItems(items, held).code(), Success);
        EXPECT_EQ(items, expectedFor(count));
        EXPECT_EQ(held, std::min(count, 36));
    }

    Log::GetDataItemsReply refused;
    *refused.mutable_status() = statusReply(ErrorNotAllowed, "busy");
    fake.reply(path, refused);
    QVector<bool> items;
    int held = -1;
    const Core::Status result = log->getDataItems(items, held);
    EXPECT_EQ(result.code(), ErrorNotAllowed);
    EXPECT_EQ(result.message(), QStringLiteral("busy"));

    fake.fail(path, grpc::StatusCode::UNAVAILABLE, "down");
    // A broken transport still yields 36 entries, all false, and a count of 0, whatever the list
    // held. A caller can therefore index the list without looking at the code first.
    items = QVector<bool>(3, true);
    EXPECT_EQ(log->getDataItems(items, held).code(), ErrorGrpc);
    EXPECT_EQ(items, QVector<bool>(36, false));
    EXPECT_EQ(held, 0);
}

TEST_F(LogTest, SetDataItemsNumbersEntriesAndReturnsARefusal)
{
    const std::string path = logPath("SetDataItems");
    fake.reply(path, statusReply(ErrorNotAllowed, "logging"));
    // Only the values are passed in; the ids come from the positions, so the first entry becomes
    // DI_OP_MODE_AZ and the second DI_OP_MODE_EL.
    const Core::Status result = log->setDataItems({true, false});
    EXPECT_EQ(result.code(), ErrorNotAllowed);
    EXPECT_EQ(result.message(), QStringLiteral("logging"));
    // Read after a refusal: the controller refuses the request as a whole, so it must have been
    // sent with both entries.
    const auto request = fake.lastRequest<Log::SetDataItemsRequest>(path);
    ASSERT_EQ(request.items_size(), 2);
    EXPECT_EQ(request.items(0).id(), Log::DI_OP_MODE_AZ);
    EXPECT_TRUE(request.items(0).enable());
    EXPECT_EQ(request.items(1).id(), Log::DI_OP_MODE_EL);
    EXPECT_FALSE(request.items(1).enable());
}

TEST_F(LogTest, EveryOperationReturnsTheControllersCodeAndText)
{
    Log::GetRateReply rate;
    *rate.mutable_status() = statusReply(ErrorNotSupported, "x");
    rate.set_rate(20);
    fake.reply(logPath("GetRate"), rate);
    Log::GetEnableReply enable;
    *enable.mutable_status() = statusReply(ErrorNotSupported, "x");
    enable.set_enable(true);
    fake.reply(logPath("GetEnable"), enable);
    Log::GetSupportedRatesReply rates;
    *rates.mutable_status() = statusReply(ErrorNotSupported, "x");
    for (int r : {1, 10, 100})
        rates.add_rate(r);
    fake.reply(logPath("GetSupportedRates"), rates);
    // These four methods answer with a bare status, so one refusal serves them all.
    for (const char *method : {"SetRate", "DeleteFile", "Start", "Stop"})
        fake.reply(logPath(method), statusReply(ErrorAlreadyOpen, "refused"));

    // Getters: the refusal, with its text.
    int r = 0;
    Core::Status result = log->getRate(r);
    EXPECT_EQ(result.code(), ErrorNotSupported);
    EXPECT_EQ(result.message(), QStringLiteral("x"));
    bool on = false;
    EXPECT_EQ(log->getEnable(on).code(), ErrorNotSupported);
    QVector<int> supported{5};
    EXPECT_EQ(log->getSupportedRates(supported).code(), ErrorNotSupported);

    // Setters: the controller's code and text.
    result = log->setRate(50);
    EXPECT_EQ(result.code(), ErrorAlreadyOpen);
    EXPECT_EQ(result.message(), QStringLiteral("refused"));
    EXPECT_EQ(fake.lastRequest<Log::SetRateRequest>(logPath("SetRate")).rate(), 50);
    result = log->deleteFile(QStringLiteral("2024-01-01_run"));
    EXPECT_EQ(result.code(), ErrorAlreadyOpen);
    EXPECT_EQ(fake.lastRequest<Log::DeleteFileRequest>(logPath("DeleteFile")).id(),
              "2024-01-01_run");

    result = log->startLog(QStringLiteral("Pass 12"), QStringLiteral("Über Nord"));
    EXPECT_EQ(result.code(), ErrorAlreadyOpen);
    EXPECT_EQ(result.message(), QStringLiteral("refused"));
    const auto start = fake.lastRequest<Log::StartRequest>(logPath("Start"));
    EXPECT_EQ(start.name(), "Pass 12");
    // The literal is split because b and e are hex digits: written in one piece, the escape would
    // run on past 9c and swallow them.
    EXPECT_EQ(start.description(), "\xc3\x9c" "ber Nord");
    EXPECT_EQ(log->stopLog().code(), ErrorAlreadyOpen);
    EXPECT_EQ(fake.callCount(logPath("Stop")), 1);

    // A broken connection: code 8, the rates emptied, values kept.
    fake.stop();
    // Filled again so that the empty list below can only come from the failed call. The rate works
    // the other way and keeps its 7, so the two getters must not be given the same failure
    // handling.
    supported = {5, 10};
    EXPECT_EQ(log->getSupportedRates(supported).code(), ErrorGrpc);
    EXPECT_TRUE(supported.isEmpty());
    r = 7;
    EXPECT_EQ(log->getRate(r).code(), ErrorGrpc);
    EXPECT_EQ(r, 7);
    EXPECT_EQ(log->startLog("a", "b").code(), ErrorGrpc);
}

TEST_F(LogTest, FileListAppendsAndKeepsWhatCameBeforeAFailure)
{
    const std::string path = logPath("GetFiles");
    fake.stream(path, std::vector<Log::GetFilesReply>{fileRecord("c"), fileRecord("d"),
                                                       fileRecord("e")});
    // Two records are already there, so the three streamed ones must land at indexes 2 to 4.
    QVector<Log::GetFilesReply> files{fileRecord("a"), fileRecord("b")};
    EXPECT_EQ(log->getFiles(files).code(), Success);
    ASSERT_EQ(files.size(), 5);
    EXPECT_EQ(files[2].id(), "c");
    EXPECT_EQ(files[4].id(), "e");

    // One record arrives before the stream ends in an error. The call then reports the error but
    // leaves the record in the list, so a failed result does not mean an empty list.
    fake.stream(path, std::vector<Log::GetFilesReply>{fileRecord("f")},
                grpc::Status(grpc::StatusCode::PERMISSION_DENIED, "role"));
    // The service appends and does not clear, so a caller who wants a fresh list has to empty it
    // first.
    files.clear();
    const Core::Status result = log->getFiles(files);
    EXPECT_EQ(result.code(), ErrorPermissionDenied);
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files[0].id(), "f");
}

// --- download ----------------------------------------------------------------

TEST_F(LogTest, DownloadWritesTheChunksInOrderWithProgress)
{
    // Running marks the chunks of a stream under way.
    Log::DownloadFileReply second = chunk(2, 3, "0,1.5,45\n");
    *second.mutable_status() = statusReply(Running, "sending");
    // The explicit length of 9 keeps the zero byte at the end of the last chunk, which a plain
    // literal would lose. The middle chunk's Running status must not be taken for an error.
    fake.stream(downloadPath, std::vector<Log::DownloadFileReply>{
                                  chunk(1, 3, "time,az,el\n"), second,
                                  chunk(3, 3, std::string("1,1.6,45\0", 9))});
    const QString local = dir.filePath(QStringLiteral("run 1.csv"));
    {
        // With 1000 bytes the old file is far longer than the download, so anything left over
        // would show. The scope closes it before the download opens the same path.
        QFile old(local); // truncated first
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(1000, 'x'));
    }
    QVector<int> progress;
    const StatusReply result = download(local, progress);
    EXPECT_EQ(result.code(), Success);
    EXPECT_EQ(result.description(), "");
    // The percentage is the chunk number times 100 divided by the total, rounded down: 2 of 3
    // gives 66.
    EXPECT_EQ(progress, (QVector<int>{33, 66, 100}));
    // The length is 11 + 9 + 9 bytes, the zero byte included, so the data has to be written as
    // bytes and not as text.
    EXPECT_EQ(contents(local), QByteArray("time,az,el\n0,1.5,45\n1,1.6,45\0", 29));
    EXPECT_EQ(fake.lastRequest<Log::DownloadFileRequest>(downloadPath).id(), "f1");

    // Without a progress function.
    EXPECT_EQ(log->downloadFile("f1", local, {}).code(), Success);
}

TEST_F(LogTest, DownloadProgressStaysWithinZeroToHundred)
{
    // Expected in turn: 0 for a total of zero, which must not be divided by; 0 for a negative
    // total; 0 for -20 %; 100 for 120 %; and 33 for 1 of 3. The numbers affect only the
    // percentage: the data is written as it arrives, and progress may fall back, here from 100 to
    // 33.
    fake.stream(downloadPath,
                std::vector<Log::DownloadFileReply>{chunk(5, 0, "a"), chunk(1, -4, "b"),
                                                    chunk(-2, 10, "c"), chunk(12, 10, "d"),
                                                    chunk(1, 3, "e")});
    QVector<int> progress;
    EXPECT_EQ(download(dir.filePath("p.csv"), progress).code(), Success);
    EXPECT_EQ(progress, (QVector<int>{0, 0, 0, 100, 33}));
    EXPECT_EQ(contents(dir.filePath("p.csv")), QByteArray("abcde"));
}

TEST_F(LogTest, DownloadFailures)
{
    const QString local = dir.filePath(QStringLiteral("f.csv"));

    // A chunk carrying an error ends the download with it; earlier data stays.
    Log::DownloadFileReply refused = chunk(2, 3, "not written");
    *refused.mutable_status() = statusReply(ErrorNotFound, "File gone");
    // The status is looked at before the data. The second chunk's bytes are not written and give
    // no progress, and the third chunk is no longer taken.
    fake.stream(downloadPath, std::vector<Log::DownloadFileReply>{chunk(1, 3, "first"), refused,
                                                                  chunk(3, 3, "late")});
    QVector<int> progress;
    StatusReply result = download(local, progress);
    EXPECT_EQ(result.code(), ErrorNotFound);
    EXPECT_EQ(result.description(), "File gone");
    EXPECT_EQ(progress, QVector<int>{33});
    EXPECT_EQ(contents(local), QByteArray("first"));

    // The transport fails midway: its code and text; the file keeps its part.
    fake.stream(downloadPath, std::vector<Log::DownloadFileReply>{chunk(1, 2, "half")},
                grpc::Status(grpc::StatusCode::UNAVAILABLE, "link lost"));
    // The helper appends to the list, so entries of the previous download have to go first.
    progress.clear();
    result = download(local, progress);
    EXPECT_EQ(result.code(), ErrorGrpc);
    EXPECT_EQ(result.description(), "link lost");
    EXPECT_EQ(contents(local), QByteArray("half"));

    // Here the call fails without a single chunk. The text expected below is a fixed one for this
    // code, not the "role" sent by the fake, whereas the lost link above passed its text through.
    fake.fail(downloadPath, grpc::StatusCode::PERMISSION_DENIED, "role");
    result = download(local, progress);
    EXPECT_EQ(result.code(), ErrorPermissionDenied);
    EXPECT_EQ(result.description(), "Permission Denied!");

    // A local file that cannot be written: code 1 with the file's reason.
    if (QFile::exists(QStringLiteral("/dev/full"))) {
        // This Linux device can be opened, but writing to it fails as on a full disk. That reaches
        // the write error, which is a separate path from the open error tested last.
        fake.stream(downloadPath, std::vector<Log::DownloadFileReply>{chunk(1, 2, "data"),
                                                                      chunk(2, 2, "more")});
        progress.clear();
        result = download(QStringLiteral("/dev/full"), progress);
        EXPECT_EQ(result.code(), ErrorUnknown);
        EXPECT_FALSE(result.description().empty());
        // Progress is reported only for data that was really written, so the failure has to be
        // noticed before the callback runs.
        EXPECT_TRUE(progress.isEmpty());
    }

    // A local file that cannot be opened: code 1, no text, no call.
    const int calls = fake.callCount(downloadPath);
    // The parent directories do not exist, so opening fails. The unchanged call count below shows
    // that the local file is opened before the controller is asked for anything.
    result = download(dir.filePath(QStringLiteral("missing/dir/f.csv")), progress);
    EXPECT_EQ(result.code(), ErrorUnknown);
    EXPECT_EQ(result.description(), "");
    EXPECT_EQ(fake.callCount(downloadPath), calls);
}

TEST_F(LogTest, ACancelEndsTheDownloadFromAnotherThread)
{
    // An event stream stays open after a push, so this download has no end of its own and only the
    // cancel can finish it.
    fake.eventStream(downloadPath);
    const QString local = dir.filePath(QStringLiteral("c.csv"));
    // Shared between this thread, which cancels, and the download on the pool's thread.
    auto cancel = std::make_shared<Grpc::CallCancel>();
    std::atomic<bool> done{false};
    StatusReply result;
    // Declared after the locals that the task captures by reference: the pool's destructor waits
    // for its tasks and runs before those locals are destroyed.
    QThreadPool pool;
    pool.start(QRunnable::create([&] {
        result = log->downloadFile(QStringLiteral("f1"), local, {}, cancel);
        // Set after the result is stored, so a true value means the result is complete.
        done = true;
    }));
    // Without this wait the cancel could come before the call has started, which is the other
    // case, tested at the end.
    ASSERT_TRUE(fake.waitForOpenStreams(downloadPath, 1));
    // The cancel may overtake this chunk, so the contents of the local file are left unchecked.
    fake.push(downloadPath, chunk(1, 2, "first"));
    cancel->cancel();
    ASSERT_TRUE(waitUntil([&] { return done.load(); }));
    pool.waitForDone();
    EXPECT_EQ(result.code(), ErrorGrpc);
    // The cancel has to reach the controller's side as well, and that may take a moment after the
    // client has returned.
    EXPECT_TRUE(fake.waitForOpenStreams(downloadPath, 0));

    // Cancelled before it starts: the call ends at once.
    const int calls = fake.callCount(downloadPath);
    // A cancel object stays cancelled, so reusing it gives a call that is cancelled from the
    // outset.
    result = log->downloadFile(QStringLiteral("f1"), local, {}, cancel);
    EXPECT_EQ(result.code(), ErrorGrpc);
    // Such a call may or may not still reach the fake, so one more recorded call is allowed but
    // not required.
    EXPECT_LE(fake.callCount(downloadPath), calls + 1);
    EXPECT_EQ(fake.openStreams(downloadPath), 0);
}
