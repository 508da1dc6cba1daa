/*
 * These tests check the log file list model against a fake controller. Scripted GetFiles replies
 * reach the model as rows when the client's streams start, and log events pushed on the open event
 * stream then add or remove rows. The fixture takes the model from appData and keeps a ModelTester
 * on it, so broken row notices fail a test as well. The log service has to be added before the
 * streams start, or the model loads nothing.
 */
#include "modeltester.h"

#include "rpc/clientchannel.h"
#include "rpc/logclientservice.h"
#include "state/loglistmodel.h"
#include "support/clienttest.h"

#include "nv-log.pb.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QSignalSpy>
#include <QtTest/QTest>

#include <vector>

using namespace Veltrane;
using namespace Veltrane::Test;
namespace Log = Veltrane::Norvastile::Proto::Log;

namespace {

// The paths under which the fake is scripted, pushed to and asked for its call counts.
const std::string filesPath = ClientTest::path("Log", "GetFiles");
const std::string eventsPath = ClientTest::path("Log", "GetEvents");

// Name and description are built from the id, so a cell check can tell the columns apart: id "a"
// gives "Pass a" and "Track of a".
Log::GetFilesReply fileRecord(const std::string &id, qint64 size = 2048, qint64 datetime = 0)
{
    Log::GetFilesReply file;
    file.set_id(id);
    file.set_size(size);
    file.set_name("Pass " + id);
    file.set_description("Track of " + id);
    file.set_datetime(datetime);
    return file;
}

Log::Event event(Log::Event::Type type, const Log::GetFilesReply &file)
{
    Log::Event e;
    e.set_type(type);
    *e.mutable_file() = file;
    return e;
}

class LogListModelTest : public ClientTest
{
protected:
    LogListModelTest() : model(appData->logListModel().data()), tester(model)
    {
        // The fake has to know the event stream before a test starts the client's streams.
        fake.eventStream(eventsPath);
    }

    // The body runs before the tester and the base class go, so the streams end while the model is
    // still being watched.
    ~LogListModelTest() override { appData->channel()->stopAsyncStreams(); }

    // Reads the ids through the model's own cells, in row order and with duplicates kept, so one
    // comparison checks content, order and count.
    QStringList ids() const
    {
        QStringList result;
        for (int row = 0; row < model->rowCount(); ++row)
            result << model->index(row, LogListModel::IdColumn).data().toString();
        return result;
    }

    // Connects, restarts the streams (which loads the model) and waits for
    // the event stream.
    void startStreams()
    {
        ASSERT_TRUE(connectAndWait());
        ASSERT_TRUE(restartStreamsAndWait(eventsPath));
    }

    // Declared before tester, whose initializer reads this pointer.
    LogListModel *model;
    ModelTester tester;
};

} // namespace

TEST(LogListModelTexts, SizeTexts)
{
    // The unit is chosen before rounding: 1048575 is still below 1 MB, so it is divided by 1024
    // and reads "1024.0 KB". TB is the last unit, so 2^50 reads "1024.0 TB", and negative sizes
    // stay in bytes.
    const std::pair<qint64, const char *> cases[] = {
        {-4096, "-4096 Bytes"},
        {-5, "-5 Bytes"},
        {0, "0 Bytes"},
        {1023, "1023 Bytes"},
        {1024, "1.0 KB"},
        {1536, "1.5 KB"},
        {1048575, "1024.0 KB"},
        {1048576, "1.0 MB"},
        {qint64(5.5 * (1 << 30)), "5.5 GB"},
        {qint64(1) << 40, "1.0 TB"},
        {qint64(1) << 50, "1024.0 TB"},
        {(qint64(1) << 40) * 3000, "3000.0 TB"},
    };
    for (const auto &[bytes, text] : cases)
        EXPECT_EQ(LogListModel::sizeText(bytes), QString::fromUtf8(text)) << bytes;
}

TEST_F(LogListModelTest, ColumnsHeadersAndRoles)
{
    EXPECT_EQ(model->columnCount(), 5);
    const char *headers[] = {"Id", "Date & Time", "Name", "Description", "Size"};
    for (int section = 0; section < 5; ++section)
        EXPECT_EQ(model->headerData(section, Qt::Horizontal).toString(),
                  QString::fromUtf8(headers[section]));
    EXPECT_FALSE(model->headerData(5, Qt::Horizontal).isValid());
    EXPECT_FALSE(model->headerData(0, Qt::Vertical).isValid());
    EXPECT_FALSE(model->headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());

    // Calling the slot directly adds a row without a service or a stream. 1536 bytes is 1.5 *
    // 1024, hence "1.5 KB" below.
    model->onLoggingStopped(fileRecord("log-1", 1536, 0));
    ASSERT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->index(0, 0).data().toString(), QStringLiteral("log-1"));
    const QDateTime when = model->index(0, 1).data().toDateTime();
    // QDateTime compares moments, so a local time equals the UTC one here; the check of timeSpec()
    // is what tells that the cell holds local time.
    EXPECT_EQ(when, QDateTime::fromMSecsSinceEpoch(0, Qt::UTC));
    EXPECT_EQ(when.timeSpec(), Qt::LocalTime);
    EXPECT_EQ(model->index(0, 2).data().toString(), QStringLiteral("Pass log-1"));
    EXPECT_EQ(model->index(0, 3).data().toString(), QStringLiteral("Track of log-1"));
    EXPECT_EQ(model->index(0, 4).data().toString(), QStringLiteral("1.5 KB"));
    for (int column = 0; column < 5; ++column)
        EXPECT_EQ(model->index(0, column).data(Qt::TextAlignmentRole).toInt(), 129);
    EXPECT_FALSE(model->index(0, 0).data(Qt::ToolTipRole).isValid());
    EXPECT_FALSE(model->index(0, 5).data().isValid());
    EXPECT_FALSE(model->index(1, 0).data(Qt::TextAlignmentRole).isValid());
    // A flat table has no rows below a cell, so a valid parent has to give 0.
    EXPECT_EQ(model->rowCount(model->index(0, 0)), 0);
}

TEST_F(LogListModelTest, LoadsOnStreamsStartAndFollowsTheLogEvents)
{
    fake.stream(filesPath, std::vector<Log::GetFilesReply>{fileRecord("a"), fileRecord("b"),
                                                           fileRecord("c")});
    model->onLoggingStopped(fileRecord("stale")); // cleared by the load
    addService<LogClientService>();
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    startStreams();
    EXPECT_EQ(ids(), QStringList({"a", "b", "c"}));
    ASSERT_EQ(inserted.count(), 1); // one insertion for the whole list
    EXPECT_EQ(inserted.at(0).at(1).toInt(), 0);
    EXPECT_EQ(inserted.at(0).at(2).toInt(), 2);

    const Log::GetFilesReply d = fileRecord("d");
    // Events arrive in order, so the list goes a b c, then a b c d, then a b c d d, and loses b
    // last. The awaited list can only appear once the FileDeleted for "b" has been handled.
    fake.push(eventsPath, event(Log::Event::LogStarted, d)); // not listed while running
    fake.push(eventsPath, event(Log::Event::LogStopped, d));
    fake.push(eventsPath, event(Log::Event::LogStopped, d)); // no duplicate check
    fake.push(eventsPath, event(Log::Event::FileDeleted, fileRecord("nope")));
    fake.push(eventsPath, event(Log::Event::FileDeleted, fileRecord("b")));
    ASSERT_TRUE(waitUntil([&] { return ids() == QStringList({"a", "c", "d", "d"}); }))
        << ids().join(',').toStdString();

    // Deleting d removes its first row only.
    fake.push(eventsPath, event(Log::Event::FileDeleted, d));
    // The row for e comes after the deletion, so waiting for it also shows that the deletion took
    // just one d.
    fake.push(eventsPath, event(Log::Event::LogStopped, fileRecord("e")));
    ASSERT_TRUE(waitUntil([&] { return ids() == QStringList({"a", "c", "d", "e"}); }))
        << ids().join(',').toStdString();

    // A stop keeps the rows; the next start reloads what the controller has,
    // even a list cut short.
    appData->channel()->stopAsyncStreams();
    EXPECT_EQ(model->rowCount(), 4);
    fake.stream(filesPath, std::vector<Log::GetFilesReply>{fileRecord("x"), fileRecord("y")},
                grpc::Status(grpc::StatusCode::UNAVAILABLE, "cut"));
    appData->channel()->startAsyncStreams();
    // There is no wait here: the load has to be finished when startAsyncStreams() returns.
    EXPECT_EQ(ids(), QStringList({"x", "y"}));

    // Restarting twice leaves one connection per event.
    ASSERT_TRUE(restartStreamsAndWait(eventsPath));
    // As stops are not checked for duplicates, a second connection would add z twice.
    fake.push(eventsPath, event(Log::Event::LogStopped, fileRecord("z")));
    fake.push(eventsPath, event(Log::Event::FileDeleted, fileRecord("zz")));
    ASSERT_TRUE(waitUntil([&] { return ids().contains("z"); }));
    // Leaves time for a second z to turn up before the list is compared.
    QTest::qWait(100);
    EXPECT_EQ(ids(), QStringList({"x", "y", "z"}));
}

TEST_F(LogListModelTest, WithoutTheLogServiceLoadAndStartChangeNothing)
{
    // This row would disappear if a stream start or load() cleared the model before finding that
    // there is no service.
    model->onLoggingStopped(fileRecord("kept"));
    fake.stream(filesPath, std::vector<Log::GetFilesReply>{fileRecord("a")});
    ASSERT_TRUE(connectAndWait());
    appData->channel()->restartAsyncStreams();
    model->load();
    EXPECT_EQ(ids(), QStringList({"kept"}));
    EXPECT_EQ(fake.callCount(filesPath), 0);

    QSignalSpy removed(model, &QAbstractItemModel::rowsAboutToBeRemoved);
    model->clear();
    model->clear();
    // Only the first clear() has a row to remove; on an empty model it must not announce a
    // removal, as there is no valid row range to give.
    EXPECT_EQ(removed.count(), 1);
}
