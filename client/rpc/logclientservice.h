#pragma once

#include "rpc/clientservice.h"

#include "nv-log.grpc.pb.h"

#include <QVector>

#include <cstdint>
#include <functional>

namespace Veltrane {

// The controller's data log: rate and recorded items, starting and stopping
// runs, the stored files (list, download, delete), and the Log events as
// signals.
class LogClientService : public ClientServiceT<Norvastile::Proto::Log::GrpcService>
{
    Q_OBJECT

public:
    // Percentage of a download done, 0 to 100.
    using DownloadProgress = std::function<void(int percent)>;

    static QString serviceId() { return QStringLiteral("{5F13466D-F6B1-43F9-9579-32FF5DF82AA0}"); }

    explicit LogClientService(QSharedPointer<AppData> appData, QObject *parent = nullptr);
    ~LogClientService() override;

    // Emptied first: empty after a failed call.
    Core::Status getSupportedRates(QVector<int> &rates);
    Core::Status getRate(int &rate);
    Core::Status setRate(int rate);
    Core::Status getEnable(bool &enable);
    // One entry per data item (36), false unless reported recorded; count: how
    // many the reply held (at most 36), taken by position, the rest unread.
    Core::Status getDataItems(QVector<bool> &items, int &count);
    // Entry i switches data item i.
    Core::Status setDataItems(QVector<bool> items);

    // Start and stop a logging run.
    Core::Status startLog(QString name, QString description);
    Core::Status stopLog();

    // Appends to what the vector holds.
    Core::Status getFiles(QVector<Norvastile::Proto::Log::GetFilesReply> &files);
    // Writes the file's chunks to localPath (truncated first), one chunk in
    // memory at a time. Blocks; meant for a worker thread, and safe while the
    // channel is replaced or dropped; stop() (the client's shutdown) and
    // cancel cancel it. A local file that cannot be opened gives ErrorUnknown
    // without a text and no call; one that cannot be written ErrorUnknown
    // with the file's error text; a chunk coded other than 0 or Running ends
    // the download with its code and text. What was written stays.
    StatusReply downloadFile(QString id, QString localPath, DownloadProgress progress,
                             std::shared_ptr<Grpc::CallCancel> cancel = nullptr);
    // The same through stub (see stubNow); a null stub is not connected.
    StatusReply downloadFile(const std::shared_ptr<Stub> &stub, QString id, QString localPath,
                             DownloadProgress progress, std::shared_ptr<Grpc::CallCancel> cancel);
    Core::Status deleteFile(QString id);

signals:
    void onLoggingStarted(Veltrane::Norvastile::Proto::Log::GetFilesReply file);
    void onLoggingStopped(Veltrane::Norvastile::Proto::Log::GetFilesReply file);
    void onFileDeleted(Veltrane::Norvastile::Proto::Log::GetFilesReply file);
    void onEnableChanged(bool enable);
    void onRateChanged(int32_t rate);
    void onDataItemChanged(int id, bool enable);

private slots:
    void onEvent(const Veltrane::Norvastile::Proto::Log::Event &event);
};

} // namespace Veltrane

Q_DECLARE_METATYPE(Veltrane::Norvastile::Proto::Log::Event)
Q_DECLARE_METATYPE(Veltrane::Norvastile::Proto::Log::GetFilesReply)
