#pragma once

#include "rpc/clientservice.h"

#include "nv-scope.grpc.pb.h"

#include <QString>
#include <QVector>

namespace Veltrane {

// The data scope: start and stop, the scoped channel, and the sample blocks
// of its five traces (0 Strobe 1, 1 Strobe 2, 2 AM, 3 RSSI, 4 DQM) as one
// signal per trace.
class ScopeClientService : public ClientServiceT<Norvastile::Proto::Scope::GrpcService>
{
    Q_OBJECT

public:
    static QString serviceId() { return QStringLiteral("{DA493E59-063C-432D-8137-0B95B1E6CAA2}"); }

    explicit ScopeClientService(QSharedPointer<AppData> appData, QObject *parent = nullptr);
    ~ScopeClientService() override;

    // The service framework's running flag stays reachable beside the scope's.
    using Common::Service::isRunning;

    // Whether the controller's scope runs.
    Core::Status isRunning(bool &running);
    Core::Status getActiveChannel(int &id, QString &name);
    // Each name goes to the index of its channel id (see insertChannelName);
    // names is not emptied first.
    Core::Status getChannels(QVector<QString> &names);

public slots:
    Core::Status StartScope();
    Core::Status StopScope();
    Core::Status setActiveChannel(int id);

signals:
    void onRunningChanged(bool running);
    void onChannelChanged(int channel);
    // One block of one trace: channel is the trace number, as the controller sent it.
    void onChannelData(int channel, const QVector<double> &data);

private slots:
    void onEvent(const Veltrane::Norvastile::Proto::Scope::Event &event);
    void onData(const Veltrane::Norvastile::Proto::Scope::GetDataReply &data);
};

} // namespace Veltrane

Q_DECLARE_METATYPE(Veltrane::Norvastile::Proto::Scope::GetDataReply)
