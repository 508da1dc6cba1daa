#pragma once

#include "rpc/clientservice.h"

#include "nv-gsa.grpc.pb.h"

namespace Veltrane {

// The controller's transmitter and simulation service. The client keeps a
// stub on the channel but calls none of its methods and subscribes to no
// stream.
class GsaClientService : public ClientServiceT<Norvastile::Proto::Gsa::GrpcService>
{
    Q_OBJECT

public:
    static QString serviceId() { return QStringLiteral("{A64B7C56-DC39-4CFE-83E9-D92A6F1528FE}"); }

    explicit GsaClientService(QSharedPointer<AppData> appData, QObject *parent = nullptr);
    ~GsaClientService() override;
};

} // namespace Veltrane
