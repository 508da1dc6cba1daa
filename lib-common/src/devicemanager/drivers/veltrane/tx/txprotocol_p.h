#pragma once

#include "devicemanager/drivers/veltrane/tx/packetstreams/txpacketstream.h"
#include "devicemanager/fieldbuffer.h"
#include "devicemanager/ipacket.h"

#include <QObject>

#include <map>
#include <memory>

namespace Veltrane {
namespace Tx {

class TxProtocolPrivate : public QObject
{
    Q_OBJECT

public:
    // One handler per tag of the registry, owned.
    std::map<int, std::unique_ptr<Common::IPacketHandler>> handlers;
    // The items of the frame being decoded.
    TxPacketStream readStream;
    // The frame being sent.
    TxPacketStream writeStream;
    // Received bytes not yet consumed.
    Common::FieldBuffer receiveBuffer;

signals:
    void onConsoleData(QByteArray data);
};

} // namespace Tx
} // namespace Veltrane
