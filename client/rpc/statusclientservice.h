#pragma once

#include "rpc/clientservice.h"

#include "nv-status.grpc.pb.h"

#include <QVector>

namespace Veltrane {

// The controller's status stream as a signal, and its UDP status output settings.
class StatusClientService : public ClientServiceT<Norvastile::Proto::Status::GrpcService>
{
    Q_OBJECT

public:
    static QString serviceId() { return QStringLiteral("{54DBF6AD-E3D7-4B8E-9744-C422A865615E}"); }

    explicit StatusClientService(QSharedPointer<AppData> appData, QObject *parent = nullptr);
    ~StatusClientService() override;

    Core::Status getUdpSupportedRates(QVector<int> &rates);
    Core::Status getUdpEnable(bool &enable);
    Core::Status getUdpIpAddress(QString &ip);
    Core::Status getUdpEndian(bool &littleEndian);
    Core::Status getUdpPort(int &port);
    Core::Status getUdpRate(int &rate);
    Core::Status getUdpType(Norvastile::Proto::Status::UdpType &type);

public slots:
    Core::Status saveConfiguration(QVector<Norvastile::Proto::Status::ConfigItem> items);
    Core::Status setUdpEnable(bool enable);
    Core::Status setUdpIpAddress(QString ip);
    Core::Status setUdpEndian(bool littleEndian);
    Core::Status setUdpPort(int port);
    Core::Status setUdpRate(int rate);
    Core::Status setUdpType(Norvastile::Proto::Status::UdpType type);

signals:
    // Same signature to Qt as by value; saves a copy per status on the queue thread.
    void statusReceived(const Veltrane::Norvastile::Proto::Status::Status &status);
};

} // namespace Veltrane

Q_DECLARE_METATYPE(Veltrane::Norvastile::Proto::Status::Status)
