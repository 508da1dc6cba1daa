// The real client's receiver, scope and scope recorder services and models
// against the simulated controller.

#include "simclienttest.h"

#include "services/receiverclientservice.h"
#include "services/scopeclientservice.h"
#include "services/scoperecorderclientservice.h"
#include "state/loglistmodel.h"
#include "state/receiverchannelmodel.h"
#include "state/receivermodel.h"
#include "state/receiverstatusmodel.h"
#include "state/scopemodel.h"
#include "state/scoperecordermodel.h"

#include <qcustomplot.h>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Veltrane;
using namespace Veltrane::Test;
namespace Auth = Veltrane::Norvastile::Proto::Auth;
namespace Receiver = Veltrane::Norvastile::Proto::Receiver;
using Snapshot = Veltrane::Norvastile::Proto::ScopeRecorder::GetSnapshotsReply;

namespace {

// Reads a whole row through the default display role, so comparing the result with a list checks
// the column count as well as the values. A cell without data gives an empty string and keeps its
// place in the list.
QStringList rowTexts(const QAbstractItemModel &model, int row)
{
    QStringList texts;
    for (int column = 0; column < model.columnCount(); ++column)
        texts << model.data(model.index(row, column)).toString();
    return texts;
}

// A function because the options are needed for the base class, which is constructed before any
// member of the fixture. The tests depend on the three channels: zero-based channel indexes 0 to 2
// are accepted, and 3 and 7 serve as out-of-range values.
ControllerSimOptions signalOptions()
{
    ControllerSimOptions options;
    options.username = "operator";
    options.password = "pass";
    options.role = Auth::USER_ROLE_OPERATE;
    options.channels = 3;
    options.rateHz = 5;
    return options;
}

class SignalEndToEnd : public SimClientTest
{
protected:
    // The services are added during construction, so they are in place before a test body calls
    // logIn().
    SignalEndToEnd() : SimClientTest(signalOptions())
    {
        receivers = add<ReceiverClientService>();
        scope = add<ScopeClientService>();
        recorder = add<ScopeRecorderClientService>();
    }

    QSharedPointer<ReceiverClientService> receivers;
    QSharedPointer<ScopeClientService> scope;
    QSharedPointer<ScopeRecorderClientService> recorder;
};

} // namespace

TEST_F(SignalEndToEnd, ReceiversAndTheChannelMapFollowTheController)
{
    // Created before the login so that it already exists when the receivers start to report.
    ReceiverStatusModel statusModel(appData.data());
    ASSERT_TRUE(logIn());
    ReceiverModel &receiverModel = *appData->receiverModel();
    ReceiverChannelModel &channelModel = *appData->receiverChannelModel();

    // Asserted rather than expected, because the row reads below need these rows to exist.
    ASSERT_EQ(receiverModel.rowCount(), 2);
    EXPECT_EQ(rowTexts(receiverModel, 0), QStringList({"rx-1", "Receiver A", "192.0.2.21"}));
    ASSERT_EQ(channelModel.rowCount(), 3);
    EXPECT_EQ(rowTexts(channelModel, 0), QStringList({"1", "Receiver A (192.0.2.21)", "Channel 1"}));
    EXPECT_EQ(rowTexts(channelModel, 1), QStringList({"2", "Receiver A (192.0.2.21)", "Channel 2"}));
    EXPECT_EQ(rowTexts(channelModel, 2), QStringList({"3", "Receiver B (192.0.2.22)", "Combiner"}));

    // An edit goes to the controller and comes back as its event.
    EXPECT_TRUE(channelModel.setData(channelModel.index(1, 1), "rx-2"));
    // setData() returning true doesn't mean the row has changed yet. The new text arrives with the
    // controller's event, so each edit is waited for before the next one is made.
    ASSERT_TRUE(waitUntil([&] { return rowTexts(channelModel, 1).at(1).startsWith("Receiver B"); }));
    EXPECT_TRUE(channelModel.setData(channelModel.index(1, 2), int(Receiver::Combiner)));
    ASSERT_TRUE(waitUntil([&] { return rowTexts(channelModel, 1).at(2) == "Combiner"; }));

    // Receivers added and removed show up in both models.
    QString id;
    // A returned status converts to true on failure, so ASSERT_FALSE means the call succeeded. The
    // new id comes back through the last argument.
    ASSERT_FALSE(receivers->addReceiver("Receiver C", "192.0.2.30", id));
    EXPECT_EQ(id, QStringLiteral("rx-3"));
    ASSERT_TRUE(waitUntil([&] { return receiverModel.rowCount() == 3; }));
    // The name is new and only the address repeats, so it is the address that makes this a
    // duplicate.
    const Core::Status duplicate = receivers->addReceiver("Again", "192.0.2.30", id);
    EXPECT_EQ(duplicate.code(), ErrorAlreadyExists);
    EXPECT_FALSE(duplicate.message().isEmpty());

    // Channel 2 was moved to rx-2 above and channel 3 started there, so this one removal must
    // clear both. The channel rows themselves stay and show "None".
    ASSERT_FALSE(receivers->removeReceiver("rx-2"));
    ASSERT_TRUE(waitUntil([&] { return receiverModel.rowCount() == 2; }));
    ASSERT_TRUE(waitUntil([&] { return rowTexts(channelModel, 2) == QStringList({"3", "None", "None"}); }));
    EXPECT_EQ(rowTexts(channelModel, 1), QStringList({"2", "None", "None"}));

    // Settings are kept per tracking channel.
    ASSERT_FALSE(receivers->setFrequency(0, 2260.25));
    double frequency = 0;
    ASSERT_FALSE(receivers->getFrequency(0, frequency));
    EXPECT_EQ(frequency, 2260.25);
    QVector<double> bandwidths;
    ASSERT_FALSE(receivers->getSupportedIfFilterBandwidths(0, bandwidths));
    ASSERT_FALSE(bandwidths.isEmpty());
    // Takes a value from the reported list, so the test doesn't depend on which bandwidths are
    // offered. The 1.5 below must be refused.
    ASSERT_FALSE(receivers->setIfFilterBandwidth(0, bandwidths.last()));
    EXPECT_EQ(receivers->setIfFilterBandwidth(0, 1.5).code(), ErrorInvalidArg);
    EXPECT_EQ(receivers->setFrequency(7, 2200).code(), ErrorInvalidArg);

    // Every receiver reports its status once a second. A row stays once it
    // came, so rx-2 is there as well when it reported before its removal.
    const auto statusIds = [&] {
        QStringList ids;
        for (int row = 0; row < statusModel.rowCount(); ++row)
            ids << statusModel.data(statusModel.index(row, 0)).toString();
        return ids;
    };
    ASSERT_TRUE(waitUntil([&] { return statusIds().contains("rx-1") && statusIds().contains("rx-3"); }, 5000));
    // One copy is used for the checks below, so they all judge the same list even if further
    // reports arrive later.
    const QStringList ids = statusIds();
    EXPECT_EQ(ids.first(), QStringLiteral("rx-1"));
    // Both {rx-1, rx-3} and a list of three that includes rx-2 pass. The joined ids are printed on
    // failure.
    EXPECT_TRUE(ids.size() == 2 || (ids.size() == 3 && ids.contains("rx-2"))) << ids.join(' ').toStdString();
    EXPECT_TRUE(statusModel.data(statusModel.index(0, 14)).isValid());
}

TEST_F(SignalEndToEnd, TheScopeRunsAndFillsItsTraces)
{
    ASSERT_TRUE(logIn());
    ScopeModel &model = *appData->scopeModel();
    EXPECT_EQ(model.channels(), QVector<QString>({"Track Channel 1", "Track Channel 2", "Track Channel 3"}));
    EXPECT_FALSE(model.data(model.index(0, ScopeModel::RunningColumn)).toBool());

    // The index is zero-based: 2 selects "Track Channel 3", the last one, and 3 is the first value
    // refused at the end of the test.
    ASSERT_FALSE(model.setActiveChannel(2));
    ASSERT_TRUE(waitUntil([&] { return model.data(model.index(0, ScopeModel::ChannelColumn)).toInt() == 2; }));

    ASSERT_FALSE(scope->StartScope());
    ASSERT_TRUE(waitUntil([&] { return model.data(model.index(0, ScopeModel::RunningColumn)).toBool(); }));
    // Running only shows that the scope has started; the samples come later. Waiting for a full
    // trace of 2500 points ensures data has arrived before the time range is read.
    ASSERT_TRUE(waitUntil([&] { return model.traceData(3)->size() == 2500; }));
    EXPECT_DOUBLE_EQ(model.data(model.index(0, ScopeModel::TimeMaxColumn)).toDouble(), 0.02);
    // EXPECT lets the loop go on after a failure, and the printed index tells which trace stayed
    // incomplete.
    for (int trace = 0; trace < ScopeModel::TraceCount; ++trace)
        EXPECT_TRUE(waitUntil([&] { return model.traceData(trace)->size() == 2500; })) << trace;

    ASSERT_FALSE(scope->StopScope());
    ASSERT_TRUE(waitUntil([&] { return !model.data(model.index(0, ScopeModel::RunningColumn)).toBool(); }));
    EXPECT_EQ(scope->setActiveChannel(3).code(), ErrorInvalidArg);
}

TEST_F(SignalEndToEnd, TheRecorderRecordsSnapshotsThatCanBeDownloaded)
{
    ASSERT_TRUE(logIn());
    ScopeRecorderModel model(appData.data());
    EXPECT_EQ(model.rowCount(), 0);

    // Must come before startRecorder(), since the refusal depends on the recorder being stopped.
    EXPECT_EQ(recorder->trigger().code(), ErrorNotAllowed); // not running
    ASSERT_FALSE(recorder->setPreTriggerTime(1));
    ASSERT_FALSE(recorder->setPostTriggerTime(0));
    ASSERT_FALSE(recorder->startRecorder());
    bool ready = false;
    // The returned status only says whether the query worked; the answer itself is in ready.
    ASSERT_FALSE(recorder->isTriggerReady(ready));
    EXPECT_TRUE(ready);

    ASSERT_FALSE(recorder->trigger());
    // The row can appear before the recording is complete, so its existence is awaited first and
    // then its "Finished" state. The download below relies on that state.
    ASSERT_TRUE(waitUntil([&] { return model.rowCount() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return model.data(model.index(0, 5)).toString() == "Finished"; }));
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), QStringLiteral("snap-1"));
    EXPECT_TRUE(model.flags(model.index(0, 0)) & Qt::ItemIsSelectable);

    // Removes the directory and the downloaded file when the test ends. It is declared before the
    // QFile, so the file is closed first.
    QTemporaryDir dir;
    const QString path = dir.filePath("snap-1.cdf");
    QVector<int> progress;
    // The callback appends to a local vector by reference, and the values are checked as soon as
    // the call returns.
    const StatusReply result = recorder->downloadSnapshot("snap-1", path, [&progress](int p) { progress << p; });
    EXPECT_EQ(result.code(), Success);
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last(), 100);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    EXPECT_TRUE(content.startsWith("# Veltrane NVCU scope recorder snapshot snap-1"));
    QVector<Snapshot> snapshots;
    ASSERT_FALSE(recorder->getSnapshots(snapshots));
    ASSERT_EQ(snapshots.size(), 1);
    // The size must agree in three places: the bytes on disk, the snapshot list from the service
    // and the formatted text in the model.
    EXPECT_EQ(snapshots[0].size(), content.size());
    EXPECT_EQ(model.data(model.index(0, 4)).toString(), LogListModel::sizeText(content.size()));

    // Also covers a download without a progress callback. An unknown snapshot gives ErrorGrpc
    // here, while deleting one gives ErrorNotFound.
    const StatusReply missing = recorder->downloadSnapshot("snap-9", dir.filePath("x.cdf"), nullptr);
    EXPECT_EQ(missing.code(), ErrorGrpc);

    ASSERT_FALSE(recorder->deleteSnapshot("snap-1"));
    // The row disappears only once the deletion has reached the model. The second delete then uses
    // an id that is known to be gone.
    ASSERT_TRUE(waitUntil([&] { return model.rowCount() == 0; }));
    EXPECT_EQ(recorder->deleteSnapshot("snap-1").code(), ErrorNotFound);
    ASSERT_FALSE(recorder->stopRecorder());
}
