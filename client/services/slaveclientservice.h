#pragma once

#include "rpc/clientservice.h"

#include "nv-slave.grpc.pb.h"

#include <QVector>

namespace Veltrane {

// The controller's slave sources and their providers: lists, the active
// source, create, update and delete, and the slave events as six signals.
class SlaveClientService : public ClientServiceT<Norvastile::Proto::Slave::GrpcService>
{
    Q_OBJECT

public:
    using Provider = Norvastile::Proto::Slave::Provider;
    using Source = Norvastile::Proto::Slave::Source;

    static QString serviceId() { return QStringLiteral("{D2D3A283-0308-41A3-9E8D-7F18A96F9F75}"); }

    explicit SlaveClientService(QSharedPointer<AppData> appData, QObject *parent = nullptr);
    ~SlaveClientService() override;

    // Both append to the list; the status inside each message is not read.
    Core::Status getProviders(QVector<Provider> &providers);
    Core::Status getSources(QVector<Source> &sources);

    Core::Status getActiveSource(Source &source);
    Core::Status setActiveSource(const Source &source);
    // Writes only the controller's new id into source, whenever the call
    // went through, whatever the code.
    Core::Status createSource(Source &source);
    Core::Status updateSource(const Source &source);
    Core::Status deleteSource(const Source &source);

signals:
    void activeSourceChanged(const Veltrane::Norvastile::Proto::Slave::Source &source);
    void sourceCreated(const Veltrane::Norvastile::Proto::Slave::Source &source);
    void sourceUpdated(const Veltrane::Norvastile::Proto::Slave::Source &source);
    void sourceDeleted(const Veltrane::Norvastile::Proto::Slave::Source &source);
    void sourceStarted(const Veltrane::Norvastile::Proto::Slave::Source &source);
    void sourceStopped(const Veltrane::Norvastile::Proto::Slave::Source &source);

private slots:
    void onEvent(const Veltrane::Norvastile::Proto::Slave::Event &event);
};

} // namespace Veltrane

Q_DECLARE_METATYPE(Veltrane::Norvastile::Proto::Slave::Source)
