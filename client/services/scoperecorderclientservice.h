#pragma once

#include "rpc/clientservice.h"

#include "nv-scoperecorder.grpc.pb.h"

#include <QString>
#include <QVector>

#include <functional>

namespace Veltrane {

// The scope recorder: its settings, start, stop and trigger, the snapshots it
// keeps (listed, deleted and downloaded to a file) and its events as signals.
class ScopeRecorderClientService
    : public ClientServiceT<Norvastile::Proto::ScopeRecorder::GrpcService>
{
    Q_OBJECT

public:
    using ConfigItem = Norvastile::Proto::ScopeRecorder::ConfigItem;
    using Snapshot = Norvastile::Proto::ScopeRecorder::GetSnapshotsReply;

    static QString serviceId() { return QStringLiteral("{5D95C0B3-DD8C-4279-97B4-E131B313BB97}"); }

    explicit ScopeRecorderClientService(QSharedPointer<AppData> appData,
                                        QObject *parent = nullptr);
    ~ScopeRecorderClientService() override;

    // The service framework's running flag stays reachable beside the recorder's.
    using Common::Service::isRunning;

    // Whether the controller's recorder runs.
    Core::Status isRunning(bool &running);
    Core::Status isTriggerReady(bool &ready);
    Core::Status getActiveChannel(int &id, QString &name);
    // Each name goes to the index of its channel id (see insertChannelName);
    // names is not emptied first.
    Core::Status getChannels(QVector<QString> &names);
    Core::Status getPreTriggerTime(int &time);  // seconds
    Core::Status getPostTriggerTime(int &time); // seconds
    // Appended in arrival order; snapshots is not emptied first.
    Core::Status getSnapshots(QVector<Snapshot> &snapshots);
    Core::Status deleteSnapshot(QString id);

    // Streams the snapshot into the file at localPath (created or emptied)
    // and reports each chunk's percentage, 0 to 100, to progress on the
    // calling thread. Blocks until the controller ends the stream. Code 1
    // when the file cannot be opened (no call is made) or a chunk cannot be
    // written (with the file's error text; the call is cancelled); a chunk
    // coded other than 0 or Running ends it with its code and text; what was
    // written stays in the file. Safe to run on a worker thread; stop() (the
    // client's shutdown) and cancel cancel it.
    StatusReply downloadSnapshot(QString id, QString localPath,
                                 std::function<void(int)> progress,
                                 std::shared_ptr<Grpc::CallCancel> cancel = nullptr);
    // The same through stub (see stubNow); a null stub is not connected.
    StatusReply downloadSnapshot(const std::shared_ptr<Stub> &stub, QString id, QString localPath,
                                 std::function<void(int)> progress,
                                 std::shared_ptr<Grpc::CallCancel> cancel);

public slots:
    Core::Status loadConfiguration(QVector<Veltrane::Norvastile::Proto::ScopeRecorder::ConfigItem> items);
    Core::Status saveConfiguration(QVector<Veltrane::Norvastile::Proto::ScopeRecorder::ConfigItem> items);
    Core::Status startRecorder();
    Core::Status stopRecorder();
    Core::Status trigger();
    Core::Status setActiveChannel(int id);
    Core::Status setPreTriggerTime(int time);  // seconds
    Core::Status setPostTriggerTime(int time); // seconds

signals:
    void onRunningChanged(bool running);
    void onChannelChanged(int channel);
    void onTriggerReadyChanged(bool ready);
    void onSnapshotCreated(const Veltrane::Norvastile::Proto::ScopeRecorder::GetSnapshotsReply &snapshot);
    void onSnapshotFinished(const Veltrane::Norvastile::Proto::ScopeRecorder::GetSnapshotsReply &snapshot);
    void onSnapshotDeleted(const Veltrane::Norvastile::Proto::ScopeRecorder::GetSnapshotsReply &snapshot);

private slots:
    void onEvent(const Veltrane::Norvastile::Proto::ScopeRecorder::Event &event);
};

// A chunk's share of the download in percent, 0 to 100: number / total x 100,
// truncated; 0 when total is not positive.
int snapshotProgress(qint64 number, qint64 total);

} // namespace Veltrane

Q_DECLARE_METATYPE(Veltrane::Norvastile::Proto::ScopeRecorder::Event)
Q_DECLARE_METATYPE(Veltrane::Norvastile::Proto::ScopeRecorder::GetSnapshotsReply)
