#pragma once

#include "rpc/clientservice.h"

#include "nv-dehydrator.grpc.pb.h"

#include <QVector>

namespace Veltrane {

// The dehydrator as the controller supervises it: its status stream as a
// signal, a one-shot status read, and its network settings (enable, IP
// address, SNMP community, poll rate) with their load and save.
class DehydratorClientService
    : public ClientServiceT<Norvastile::Proto::Dehydrator::GrpcService>
{
    Q_OBJECT

public:
    static QString serviceId() { return QStringLiteral("{7A6CA2D8-925C-438F-9B12-DF9E8BDFC013}"); }

    explicit DehydratorClientService(QSharedPointer<AppData> appData, QObject *parent = nullptr);
    ~DehydratorClientService() override;

    // Code 0 unless the transport fails: the reply carries no status.
    Core::Status getCurrentStatus(Norvastile::Proto::Dehydrator::Status &status);
    Core::Status getEnable(bool &enable);
    Core::Status getIpAddress(QString &ip);
    // The community is a credential: callers keep it out of logs.
    Core::Status getSnmpCommunity(QString &community);
    Core::Status getPollRate(int &rate); // seconds

public slots:
    Core::Status setEnable(bool enable);
    Core::Status setIpAddress(QString ip);
    Core::Status setSnmpCommunity(QString community);
    Core::Status setPollRate(int rate); // seconds
    Core::Status loadConfiguration(QVector<Norvastile::Proto::Dehydrator::ConfigItem> items);
    Core::Status saveConfiguration(QVector<Norvastile::Proto::Dehydrator::ConfigItem> items);

signals:
    void statusReady(Veltrane::Norvastile::Proto::Dehydrator::Status status);
};

} // namespace Veltrane

Q_DECLARE_METATYPE(Veltrane::Norvastile::Proto::Dehydrator::Status)
