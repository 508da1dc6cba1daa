// Download tasks and their dialogs against the fake controller: what lands
// on disk, what the operator sees, and that a failure never passes for a
// success.

#include "dialogtest.h"

#include "dialogs/downloaddialog.h"
#include "dialogs/downloadfiletask.h"
#include "dialogs/downloadpaths.h"
#include "dialogs/pooltask.h"
#include "rpc/clientchannel.h"
#include "rpc/logclientservice.h"
#include "services/scoperecorderclientservice.h"
#include "support/clienttest.h"

#include "nv-log.pb.h"
#include "nv-scoperecorder.pb.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/resource.h>
#endif

using namespace Veltrane;
using namespace Veltrane::Test;
namespace Log = Veltrane::Norvastile::Proto::Log;
namespace Recorder = Veltrane::Norvastile::Proto::ScopeRecorder;

namespace {

// Keys under which the tests script, feed and count the calls of each kind of download at the fake
// controller.
const std::string downloadPath = ClientTest::path("Log", "DownloadFile");
const std::string snapshotPath = ClientTest::path("ScopeRecorder", "DownloadSnapshot");

// Both reply types have the same number, total, data and status fields, so one builder serves
// them; the log reply is the default. The status is written on good chunks too, as Success with an
// empty text.
template <class Chunk = Log::DownloadFileReply>
Chunk chunk(qint64 number, qint64 total, const std::string &data, StatusCode code = Success,
            const std::string &text = {})
{
    Chunk reply;
    reply.set_number(number);
    reply.set_total(total);
    reply.set_data(data);
    *reply.mutable_status() = statusReply(code, text);
    return reply;
}

// One chunk as the test writes it, for either kind of download.
struct Part
{
    // The defaults let a table row stop at its data: {3, 3, "c"} is a good third chunk of three
    // without a text.
    Part(qint64 number, qint64 total, std::string data, StatusCode code = Success, std::string text = {})
        : number(number), total(total), data(std::move(data)), code(code), text(std::move(text))
    {
    }

    qint64 number;
    qint64 total;
    std::string data;
    StatusCode code;
    std::string text;
};

// The two downloads: data logs and recorder snapshots.
enum class Kind { Log, Snapshot };

// A file that cannot be opened reads as "<missing>", so a comparison with an empty array tells an
// empty file from an absent one.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// ASSERT_TRUE leaves only this helper: the failure is recorded, but the calling test goes on. The
// QFile closes on return, so the bytes are on disk before a download starts.
void writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// Each test gets a connected client, both download services and a fresh folder. A test scripts the
// fake controller, opens a dialog with start() or startHalfDone(), and then waits in one of two
// ways: for the QPointer to turn null, which is how a finished download shows, or with settle(),
// after which a failed dialog is still there to be read.
class DownloadTest : public ClientTest
{
protected:
    DownloadTest()
    {
        log = addService<LogClientService>();
        addService<ScopeRecorderClientService>();
        // ASSERT cannot be used in a constructor, so a failed connection is only recorded here and
        // the test body still runs.
        EXPECT_TRUE(connectAndWait());
    }

    // This body runs before the members are destroyed, so the pool is waited for while dir still
    // exists and a task does not lose its folder in the middle of its work.
    ~DownloadTest() override { EXPECT_TRUE(settle()); }

    // A download dialog for id into path, shown; the values its bar took
    // go to *bar.
    QPointer<DownloadDialog> start(const QString &id, const QString &path,
                                   QVector<int> *bar = nullptr,
                                   QSharedPointer<AppData> data = QSharedPointer<AppData>(),
                                   Kind kind = Kind::Log)
    {
        // Without data the dialog belongs to the fixture's connected session; a test can pass an
        // AppData of its own to do without the services.
        if (!data)
            data = appData;
        // The two task classes have only their base in common, and ?: does not look for a shared
        // base by itself. Casting one side to it lets the other convert.
        DownloadFileTask *task = kind == Kind::Log
                                     ? static_cast<DownloadFileTask *>(new LogFileDownloadTask(data, id, path))
                                     : new SnapshotDownloadTask(data, id, path);
        // The dialog has no parent and goes by itself after a success or a close(), so callers
        // hold it in a QPointer and delete it themselves only where it stays open with a failure.
        auto *dialog = new DownloadDialog(data, task);
        // Connected before the dialog is shown and before the test runs the event loop again. The
        // lambda writes through bar for as long as the progress bar lives, so the vector must
        // outlive the dialog. valueChanged is not sent for an unchanged value, so a repeated
        // percentage adds no entry.
        if (bar)
            QObject::connect(dialog->findChild<QProgressBar *>("progressBar"),
                             &QProgressBar::valueChanged, [bar](int value) { *bar << value; });
        dialog->show();
        return dialog;
    }

    // A log download whose first half has come in; null if it did not.
    QPointer<DownloadDialog> startHalfDone(const QString &id, const QString &path)
    {
        // The stream stays open after the chunk below, which holds the download in the middle
        // until the caller closes, cancels or ends it.
        fake.eventStream(downloadPath);
        QPointer<DownloadDialog> dialog = start(id, path);
        if (!fake.waitForOpenStreams(downloadPath, 1))
            return nullptr;
        fake.push(downloadPath, chunk(1, 2, "first "));
        // Waits for the bar and not just for the push: 1 of 2 chunks is 50, and only when that
        // shows has the chunk gone through the task to the dialog. The pointer is tested first
        // because a dialog that ended early is gone.
        if (!waitUntil([&] { return dialog && dialog->findChild<QProgressBar *>("progressBar")->value() == 50; }))
            return nullptr;
        return dialog;
    }

    // The controller streams parts, then ends with end.
    void script(Kind kind, const std::vector<Part> &parts, const grpc::Status &end = grpc::Status::OK)
    {
        // The same parts serve both kinds; only the message type and the method path differ. With
        // end other than OK the parts still come first, so a loss after half a file can be played.
        if (kind == Kind::Log)
            fake.stream(downloadPath, chunks<Log::DownloadFileReply>(parts), end);
        else
            fake.stream(snapshotPath, chunks<Recorder::DownloadSnapshotReply>(parts), end);
    }

    // Chunk appears only in the return type, so callers have to name it.
    template <class Chunk>
    static std::vector<Chunk> chunks(const std::vector<Part> &parts)
    {
        std::vector<Chunk> result;
        for (const Part &part : parts)
            result.push_back(chunk<Chunk>(part.number, part.total, part.data, part.code, part.text));
        return result;
    }

    // Returned as std::string, which gtest prints readably when a comparison fails. The label is
    // looked up by object name, so the dialog has to keep "labelDownload".
    static std::string label(const DownloadDialog *dialog)
    {
        return dialog->findChild<QLabel *>("labelDownload")->text().toStdString();
    }

    QSharedPointer<LogClientService> log;
    // Made anew for each test and removed with its contents, so paths of different tests cannot
    // collide.
    QTemporaryDir dir;
};

} // namespace

TEST_F(DownloadTest, FileComesInWholeAndTheDialogCloses)
{
    // The length 6 keeps the zero byte at the end of the last chunk; without it the string would
    // stop after five characters. The chunks have 8, 6 and 6 bytes, which gives the 20 compared
    // below and shows that the data is not treated as text.
    fake.stream(downloadPath, std::vector<Log::DownloadFileReply>{
                                  chunk(1, 3, "time,az\n"), chunk(2, 3, "0,1.5\n"),
                                  chunk(3, 3, std::string("1,1.6\0", 6))});
    const QString path = dir.filePath("pass 1.csv");
    QVector<int> bar;
    QPointer<DownloadDialog> dialog = start("log-7", path, &bar);
    // The test has not run the event loop since start(), so the window is still in its first
    // state, however far the pool thread has come.
    EXPECT_EQ(dialog->windowTitle(), "Downloading");
    EXPECT_EQ(label(dialog), QString("Downloading log-7 to " + path).toStdString());
    EXPECT_EQ(dialog->findChild<QProgressBar *>("progressBar")->value(), 0);

    ASSERT_TRUE(waitUntil([&] { return dialog.isNull(); }));
    EXPECT_EQ(contents(path), QByteArray("time,az\n0,1.5\n1,1.6\0", 20));
    EXPECT_FALSE(QFile::exists(DownloadPaths::partPath(path)));
    // The percentage is rounded down: 1 of 3 is 33, 2 of 3 is 66, 3 of 3 is 100.
    EXPECT_EQ(bar, (QVector<int>{33, 66, 100}));
    EXPECT_EQ(fake.lastRequest<Log::DownloadFileRequest>(downloadPath).id(), "log-7");
    // The dialog may be gone before the task has wound up, so the claim on the path is looked at
    // only after the pool is done.
    ASSERT_TRUE(settle());
    EXPECT_FALSE(DownloadPaths::isClaimed(path));
}

TEST_F(DownloadTest, LabelsShowNamesAsPlainText)
{
    // Id, path and error text all hold markup or place markers. A label that detects rich text
    // would swallow the tags, and chained arg() calls would fill the %1 inside a name already
    // inserted. The expected texts are therefore joined with + and not with arg().
    fake.fail(downloadPath, grpc::StatusCode::NOT_FOUND, "<i>gone</i> %1");
    const QString path = dir.filePath("<b>x<i> %2.csv");
    QPointer<DownloadDialog> dialog = start("<b>id</b>%1", path);
    QLabel *text = dialog->findChild<QLabel *>("labelDownload");
    EXPECT_EQ(text->textFormat(), Qt::PlainText);
    EXPECT_EQ(text->text().toStdString(), ("Downloading <b>id</b>%1 to " + path).toStdString());
    ASSERT_TRUE(settle());
    ASSERT_FALSE(dialog.isNull());
    EXPECT_EQ(text->text().toStdString(),
              ("Download of <b>id</b>%1 to " + path + " failed: <i>gone</i> %1").toStdString());
    delete dialog;
}

TEST_F(DownloadTest, TwoDownloadsRunSideBySide)
{
    fake.eventStream(downloadPath);
    const QString first = dir.filePath("a.csv");
    const QString second = dir.filePath("b.csv");
    QPointer<DownloadDialog> a = start("a", first);
    QPointer<DownloadDialog> b = start("b", second);
    // A single push below has to reach both downloads, so both calls must be open before it.
    ASSERT_TRUE(fake.waitForOpenStreams(downloadPath, 2));
    EXPECT_EQ(visibleWindows<DownloadDialog>().size(), 2);
    // Both paths are claimed while their downloads run, which keeps later batches from handing
    // them out.
    EXPECT_TRUE(DownloadPaths::isClaimed(first));
    EXPECT_TRUE(DownloadPaths::isClaimed(second));
    fake.push(downloadPath, chunk(1, 2, "one,"));
    fake.push(downloadPath, chunk(2, 2, "two"));
    // Up to here neither stream has ended, so the two downloads really were under way together.
    fake.endStreams(downloadPath);
    ASSERT_TRUE(waitUntil([&] { return a.isNull() && b.isNull(); }));
    EXPECT_EQ(contents(first), "one,two");
    EXPECT_EQ(contents(second), "one,two");
}

TEST_F(DownloadTest, WholeFilesOfBothKinds)
{
    // Running counts as good, even on the last chunk. A stream without chunks gives an empty file,
    // not a missing one. The last row stops at 2 of 3 and is still whole because no byte came;
    // with data the same stop is the "short stream" failure in FailuresAreShownAndLeaveNoFile.
    const struct
    {
        const char *name;
        std::vector<Part> parts;
        QByteArray file;
    } cases[] = {
        {"chunks marked as running", {{1, 3, "a,", Running, "sending"}, {2, 3, "b,", Running}, {3, 3, "c"}}, "a,b,c"},
        {"all of them running", {{1, 2, "x", Running}, {2, 2, "y", Running}}, "xy"},
        {"an empty file", {}, ""},
        {"chunks without a byte", {{1, 2, ""}, {2, 3, ""}}, ""},
    };
    for (Kind kind : {Kind::Log, Kind::Snapshot}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message() << (kind == Kind::Log ? "log, " : "snapshot, ") << c.name);
            script(kind, c.parts);
            // Finished files stay in dir and a download does not replace a file, so each round
            // needs its own path, such as "0 an empty file.dat" for the log.
            const QString path = dir.filePath(QString("%1 %2.dat").arg(int(kind)).arg(c.name));
            QPointer<DownloadDialog> dialog = start("f", path, nullptr, {}, kind);
            ASSERT_TRUE(waitUntil([&] { return dialog.isNull(); }));
            EXPECT_EQ(contents(path), c.file);
            EXPECT_FALSE(QFile::exists(DownloadPaths::partPath(path)));
        }
    }
}

TEST_F(DownloadTest, ClosingTheDialogCancelsTheDownloadAndLeavesNoFile)
{
    const QString path = dir.filePath("early.csv");
    QPointer<DownloadDialog> dialog = startHalfDone("e", path);
    ASSERT_TRUE(dialog);
    // The part exists at this point, so its absence at the end shows that it was removed, not that
    // it was never written.
    EXPECT_TRUE(QFile::exists(DownloadPaths::partPath(path)));
    dialog->close();
    ASSERT_TRUE(waitUntil([&] { return dialog.isNull(); }));
    EXPECT_TRUE(fake.waitForOpenStreams(downloadPath, 0)); // the call is cancelled
    // The dialog goes without waiting for the pool, so the files and the claim are checked only
    // after the task has finished.
    ASSERT_TRUE(settle());
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(QFile::exists(DownloadPaths::partPath(path)));
    EXPECT_FALSE(DownloadPaths::isClaimed(path));
}

// A download belongs to the session it was started in: when that ends while
// the file comes in, the controller's call is cancelled (the channel is not
// kept for it), no file is left, and its window says why.
TEST_F(DownloadTest, TheSessionsEndCancelsARunningDownloadAndSaysSo)
{
    const QString path = dir.filePath("cut.csv");
    QPointer<DownloadDialog> dialog = startHalfDone("c", path);
    ASSERT_TRUE(dialog);
    // The second chunk is still owed and the test does not end the stream, so only the session's
    // end can stop the call.
    appData->channel()->disconnectFromHost();
    EXPECT_TRUE(fake.waitForOpenStreams(downloadPath, 0));
    // Besides waiting for the task, this delivers its report to the dialog, which sets the title
    // and label read below. Unlike after close(), the window stays.
    ASSERT_TRUE(settle());
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Download Failed"));
    EXPECT_EQ(label(dialog),
              "Download of c to " + path.toStdString() + " failed: " + sessionEndedText().toStdString());
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(QFile::exists(DownloadPaths::partPath(path)));
    delete dialog.data();
}

TEST_F(DownloadTest, ADownloadClosedBeforeItsTurnAsksNothing)
{
    // Every thread of the pool busy, so that the download waits in the queue.
    QThreadPool *pool = QThreadPool::globalInstance();
    // Each blocking job takes one permit. The semaphore is shared by reference, so it has to
    // outlive the jobs.
    QSemaphore release;
    for (int i = 0; i < pool->maxThreadCount(); ++i)
        pool->start(QRunnable::create([&release] { release.acquire(); }));
    // The answer is ready, so a download that ran after all would show as a counted call and a
    // file.
    fake.stream(downloadPath, std::vector<Log::DownloadFileReply>{chunk(1, 1, "data")});
    const QString path = dir.filePath("queued.csv");
    QPointer<DownloadDialog> dialog = start("q", path);
    dialog->close();
    ASSERT_TRUE(waitUntil([&] { return dialog.isNull(); }));
    // One permit for each blocked job; with fewer, settle() would wait out its 30 seconds and
    // fail. Only now can the closed download get a thread.
    release.release(pool->maxThreadCount());
    ASSERT_TRUE(settle());
    EXPECT_EQ(fake.callCount(downloadPath), 0);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(QFile::exists(DownloadPaths::partPath(path)));
}

TEST_F(DownloadTest, AFileAtThePathIsNeverReplaced)
{
    fake.stream(downloadPath, std::vector<Log::DownloadFileReply>{chunk(1, 1, "new")});
    const QString path = dir.filePath("taken.csv");
    writeFile(path, "kept");
    QPointer<DownloadDialog> dialog = start("f", path);
    ASSERT_TRUE(settle());
    ASSERT_FALSE(dialog.isNull());
    EXPECT_EQ(dialog->windowTitle(), "Download Failed");
    EXPECT_EQ(contents(path), "kept");
    EXPECT_FALSE(QFile::exists(DownloadPaths::partPath(path)));
    delete dialog;

    // Nor a part that another download writes.
    const QString other = dir.filePath("other.csv");
    // The part is on disk without a claim in this process. The download must neither write to it
    // nor clear it away when it fails, so here the part is expected to remain, unlike in the other
    // failure tests.
    writeFile(DownloadPaths::partPath(other), "someone else's");
    dialog = start("f", other);
    ASSERT_TRUE(settle());
    ASSERT_FALSE(dialog.isNull());
    EXPECT_EQ(dialog->windowTitle(), "Download Failed");
    EXPECT_EQ(contents(DownloadPaths::partPath(other)), "someone else's");
    EXPECT_FALSE(QFile::exists(other));
    delete dialog;
}

TEST_F(DownloadTest, FailuresAreShownAndLeaveNoFile)
{
    // A plain file where one of the cases below expects a folder; opening a path beneath it gives
    // "Not a directory", while the folder "gone" is never made.
    QFile notAFolder(dir.filePath("plain-file"));
    ASSERT_TRUE(notAFolder.open(QIODevice::WriteOnly));
    notAFolder.close();

    // A refusal stops the download at its chunk: neither that chunk's data nor a later chunk
    // counts, and the status text becomes the reason. PERMISSION_DENIED is shown in fixed words in
    // place of its own text "role", whereas UNAVAILABLE passes "link lost" on. A stream that ends
    // with OK still fails when data came but the total was not reached, as with 2 of 3, or with a
    // total of 0.
    const struct
    {
        const char *name;
        std::vector<Part> parts;
        grpc::Status end;
        QString path; // empty: "<dir>/f.dat"
        QString reason;
    } cases[] = {
        {"refusal", {{1, 3, "first"}, {2, 3, "never written", ErrorNotFound, "File gone"}, {3, 3, "late"}},
         grpc::Status::OK, {}, "File gone"},
        {"refusal after running chunks", {{1, 3, "a", Running}, {2, 3, "b", ErrorNotFound, "File gone"}},
         grpc::Status::OK, {}, "File gone"},
        {"refusal without a text", {{1, 1, "x", ErrorNotAllowed}}, grpc::Status::OK, {}, "Unknown Error (11)"},
        {"permission", {}, grpc::Status(grpc::StatusCode::PERMISSION_DENIED, "role"), {}, "Permission Denied!"},
        {"transport loss", {{1, 3, "half"}}, grpc::Status(grpc::StatusCode::UNAVAILABLE, "link lost"), {},
         "link lost"},
        {"total of 0", {{1, 0, "data"}}, grpc::Status::OK, {}, "transfer incomplete"},
        {"short stream", {{1, 3, "a"}, {2, 3, "b"}}, grpc::Status::OK, {}, "transfer incomplete"},
        {"folder that is a file", {{1, 1, "a"}}, grpc::Status::OK, dir.filePath("plain-file/f.dat"),
         "Not a directory"},
        {"missing folder", {{1, 1, "a"}}, grpc::Status::OK, dir.filePath("gone/f.dat"),
         "No such file or directory"},
    };

    for (Kind kind : {Kind::Log, Kind::Snapshot}) {
        const std::string &method = kind == Kind::Log ? downloadPath : snapshotPath;
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message() << (kind == Kind::Log ? "log, " : "snapshot, ") << c.name);
            // Most cases share f.dat, which works only because a failure leaves no file: a
            // leftover would make the next case fail for another reason.
            const QString path = c.path.isEmpty() ? dir.filePath("f.dat") : c.path;
            script(kind, c.parts, c.end);
            // The count grows from case to case, so it is compared with its value just before the
            // download.
            const int calls = fake.callCount(method);
            QPointer<DownloadDialog> dialog = start("f", path, nullptr, {}, kind);
            ASSERT_TRUE(settle());
            ASSERT_FALSE(dialog.isNull());
            EXPECT_TRUE(dialog->isVisible());
            EXPECT_TRUE(dialog->hasFailed());
            EXPECT_EQ(dialog->windowTitle(), "Download Failed");
            EXPECT_EQ(label(dialog), QString("Download of f to " + path + " failed: " + c.reason).toStdString());
            EXPECT_FALSE(QFile::exists(path));
            EXPECT_FALSE(QFile::exists(DownloadPaths::partPath(path)));
            // The cases with a path of their own cannot create their file, and that has to come
            // out before the controller is called.
            if (!c.path.isEmpty()) {
                EXPECT_EQ(fake.callCount(method), calls); // nothing asked
            }
            dialog->close();
        }
    }
}

TEST_F(DownloadTest, AFileThatCannotTakeThePlaceOfTheOldOneFails)
{
    fake.stream(downloadPath, std::vector<Log::DownloadFileReply>{chunk(1, 1, "new")});
    const QString path = dir.filePath("taken.csv");
    // The target is a folder with something in it, so a file can neither be renamed onto it nor
    // take its place after a simple remove.
    ASSERT_TRUE(QDir(dir.path()).mkpath("taken.csv/inside"));
    QPointer<DownloadDialog> dialog = start("f", path);
    ASSERT_TRUE(settle());
    ASSERT_FALSE(dialog.isNull());
    // rfind from position 0 can match only at the start, so a result of 0 means "begins with". The
    // system's own words after the prefix are left open.
    EXPECT_EQ(label(dialog).rfind(("Download of f to " + path + " failed: ").toStdString(), 0), 0u);
    EXPECT_FALSE(QFile::exists(DownloadPaths::partPath(path)));
    EXPECT_TRUE(QFileInfo(path + "/inside").isDir());
    delete dialog;
}

#ifdef Q_OS_LINUX
TEST_F(DownloadTest, AWriteFailingMidwayFails)
{
    // Four blocks make 16384 bytes. The limit of 6000 set below lies inside the second block,
    // which runs from 4096 to 8192, so the first fits whole and the second only in part.
    const std::string block(4096, 'x');
    fake.stream(downloadPath,
                std::vector<Log::DownloadFileReply>{chunk(1, 4, block), chunk(2, 4, block),
                                                    chunk(3, 4, block), chunk(4, 4, block)});
    const QString path = dir.filePath("big.csv");
    writeFile(path, "kept");

    // Files of this process may grow to 6000 bytes for the while.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process when a file outgrows the limit; ignored, it lets the
    // write return an error instead.
    const auto savedHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered. The hard one stays, so the process may raise the soft limit
    // again without special rights.
    small.rlim_cur = 6000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    QPointer<DownloadDialog> dialog = start("f", path);
    // Kept in a variable and asserted later: an ASSERT here could return with the limit and the
    // signal handler still changed for all tests that follow.
    const bool settled = settle();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedHandler);

    ASSERT_TRUE(settled);
    ASSERT_FALSE(dialog.isNull());
    // The reason is the system's (a short write tells none).
    EXPECT_EQ(label(dialog).rfind(("Download of f to " + path + " failed: ").toStdString(), 0), 0u);
    EXPECT_FALSE(QFile::exists(DownloadPaths::partPath(path)));
    EXPECT_EQ(contents(path), "kept");
    delete dialog;
}
#endif

TEST_F(DownloadTest, WithoutTheServiceNothingIsAskedAndTheFailureShows)
{
    // An AppData without services or connection. The task still goes through the pool and reports
    // its failure to the dialog like any other.
    auto bare = QSharedPointer<AppData>::create();
    const QString path = dir.filePath("n.csv");
    QPointer<DownloadDialog> dialog = start("n", path, nullptr, bare);
    ASSERT_TRUE(settle());
    ASSERT_FALSE(dialog.isNull());
    EXPECT_EQ(label(dialog), QString("Download of n to " + path + " failed: not connected to a controller").toStdString());
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(QFile::exists(DownloadPaths::partPath(path)));
    EXPECT_EQ(fake.callCount(downloadPath), 0);
    delete dialog;
}
