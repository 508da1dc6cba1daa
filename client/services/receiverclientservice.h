#pragma once

#include "rpc/clientservice.h"

#include "nv-receiver.grpc.pb.h"

#include <QString>
#include <QVector>

namespace Veltrane {

// The controller's telemetry receivers: the configured receivers, the map from
// tracking channels to receiver channels, each channel's receiver settings,
// and the receivers' status and change events as signals.
class ReceiverClientService : public ClientServiceT<Norvastile::Proto::Receiver::GrpcService>
{
    Q_OBJECT

public:
    static QString serviceId() { return QStringLiteral("{D77A09E7-369B-4387-8495-32EC90948851}"); }

    explicit ReceiverClientService(QSharedPointer<AppData> appData, QObject *parent = nullptr);
    ~ReceiverClientService() override;

    // id gets the controller's id for the new receiver once the call went through.
    Core::Status addReceiver(QString name, QString ip, QString &id);
    Core::Status updateReceiver(QString id, QString name, QString ip);
    Core::Status removeReceiver(QString id);

    // Appended in arrival order; the vectors are not emptied first.
    Core::Status getReceivers(QVector<Norvastile::Proto::Receiver::GetReceiversReply> &receivers);
    Core::Status
    getAllChannelMappings(QVector<Norvastile::Proto::Receiver::GetChannelMappingReply> &mappings);

    Core::Status setChannelMapping(int channel, QString receiverId,
                                   Norvastile::Proto::Receiver::Channel receiverChannel);

    // Channel settings; out-values are used only on code 0.
    Core::Status getFrequency(int channel, double &frequency);
    Core::Status setFrequency(int channel, double frequency);
    Core::Status getModulation(int channel, Norvastile::Proto::Receiver::Modulation &modulation);
    Core::Status setModulation(int channel, Norvastile::Proto::Receiver::Modulation modulation);
    Core::Status getBitRate(int channel, double &rate);
    Core::Status setBitRate(int channel, double rate);
    Core::Status getIfFilterMode(int channel, Norvastile::Proto::Receiver::IfFilterMode &mode);
    Core::Status setIfFilterMode(int channel, Norvastile::Proto::Receiver::IfFilterMode mode);
    // bandwidths is replaced by the controller's list once the call went through.
    Core::Status getSupportedIfFilterBandwidths(int channel, QVector<double> &bandwidths);
    Core::Status getIfFilterBandwidth(int channel, double &bandwidth);
    Core::Status setIfFilterBandwidth(int channel, double bandwidth);
    Core::Status getAgcScale(int channel, double &scale);
    Core::Status setAgcScale(int channel, double scale);
    Core::Status applySettings(int channel);
    Core::Status zeroAgc(int channel);

signals:
    void statusReady(const Veltrane::Norvastile::Proto::Receiver::Status &status);
    void detectedReceiverAdded(QString ip, QString model, QString alias);
    void detectedReceiverRemoved(QString ip);
    void channelMapChanged(const Veltrane::Norvastile::Proto::Receiver::GetChannelMappingReply &map);
    void receiverAdded(const Veltrane::Norvastile::Proto::Receiver::GetReceiversReply &rcvr);
    void receiverUpdated(const Veltrane::Norvastile::Proto::Receiver::GetReceiversReply &rcvr);
    void receiverRemoved(const Veltrane::Norvastile::Proto::Receiver::GetReceiversReply &rcvr);

protected slots:
    void onEvent(const Veltrane::Norvastile::Proto::Receiver::Event &event);
};

} // namespace Veltrane

Q_DECLARE_METATYPE(Veltrane::Norvastile::Proto::Receiver::Status)
Q_DECLARE_METATYPE(Veltrane::Norvastile::Proto::Receiver::Event)
Q_DECLARE_METATYPE(Veltrane::Norvastile::Proto::Receiver::GetChannelMappingReply)
Q_DECLARE_METATYPE(Veltrane::Norvastile::Proto::Receiver::GetReceiversReply)
Q_DECLARE_METATYPE(Veltrane::Norvastile::Proto::Receiver::GetDetectedReceiversReply)
