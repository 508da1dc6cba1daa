#pragma once

#include "rpc/clientservice.h"

#include "nv-designate.grpc.pb.h"

#include <QVector>

namespace Veltrane {

// The controller's designated targets: the list, create, update and remove,
// and the designate events as four signals.
class DesignateClientService
    : public ClientServiceT<Norvastile::Proto::Designate::GrpcService>
{
    Q_OBJECT

public:
    using Designate = Norvastile::Proto::Designate::Designate;

    static QString serviceId() { return QStringLiteral("{0B774E8D-2995-49C4-9A6A-DE810A29637F}"); }

    explicit DesignateClientService(QSharedPointer<AppData> appData, QObject *parent = nullptr);
    ~DesignateClientService() override;

    // These three take only the code of the controller's reply, not its text.
    // create writes the controller's guid into designate whenever the call
    // went through, whatever the code.
    Core::Status create(Designate &designate);
    Core::Status update(const Designate &designate);
    Core::Status remove(const Designate &designate);

    // Appends the controller's list to designates.
    Core::Status getDesignates(QVector<Designate> &designates);

signals:
    void onReloaded();
    void onCreated(const Veltrane::Norvastile::Proto::Designate::Designate &des);
    void onUpdate(const Veltrane::Norvastile::Proto::Designate::Designate &des);
    void onRemoved(const Veltrane::Norvastile::Proto::Designate::Designate &des);

private slots:
    void onEvent(const Veltrane::Norvastile::Proto::Designate::Event &event);
};

} // namespace Veltrane

Q_DECLARE_METATYPE(Veltrane::Norvastile::Proto::Designate::Event)
Q_DECLARE_METATYPE(Veltrane::Norvastile::Proto::Designate::Designate)
