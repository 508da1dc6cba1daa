#pragma once

#include "rpc/clientservice.h"

#include "nv-system.grpc.pb.h"

#include <QList>
#include <QStringList>
#include <QVector>

#include <functional>

namespace Veltrane {

// The controller's housekeeping: name, version, site, time and its
// synchronisation, antenna dimensions, EtherCAT VLAN, discrete I/O, saving
// the configuration, restart, shutdown and the firmware update; and the
// System events as signals.
class SystemClientService : public ClientServiceT<Norvastile::Proto::System::GrpcService>
{
    Q_OBJECT

public:
    // The chunk size of a firmware image on the wire.
    static constexpr qint64 FirmwareChunkSize = 16384;

    // Called for each reply read with the reply and the percentage of the
    // image sent, at most 100.
    using FirmwareProgress =
        std::function<void(Norvastile::Proto::System::UpdateFirmwareReply reply, int percent)>;

    static QString serviceId() { return QStringLiteral("{11B55692-82A1-4915-90D9-2C46CD11798C}"); }

    explicit SystemClientService(QSharedPointer<AppData> appData, QObject *parent = nullptr);
    ~SystemClientService() override;

    // Every operation returns the controller's code and text; out-values may
    // be written on a refusal, so callers use them only on code 0.
    Core::Status getVersion(Version &version);
    Core::Status getName(QString &name);
    Core::Status setName(QString name);
    Core::Status getLocation(CoordGps &location);
    Core::Status setLocation(CoordGps location);
    Core::Status getSunPosition(CoordHcs &sun);
    Core::Status getReflectorDiameter(double &diameter); // metres
    Core::Status setReflectorDiameter(double diameter);
    Core::Status getAcqAidAperture(double &aperture);
    Core::Status setAcqAidAperture(double aperture);
    Core::Status getDateAndTime(qint64 &timestamp); // seconds since 1970, UTC
    Core::Status setDateAndTime(qint64 timestamp);
    Core::Status getPtpDomain(int &domain);
    Core::Status setPtpDomain(int domain);
    Core::Status getTimeStatus(QString &sources, QString &sourceStats, QString &tracking);

    // List reads append to what the list holds.
    Core::Status getNtpServers(QStringList &servers);
    Core::Status addNtpServer(QString server);
    Core::Status deleteNtpServer(QString server);

    Core::Status getAllDiscreteInputs(QList<Norvastile::Proto::System::DiscreteInput> &inputs);
    Core::Status getAllDiscreteOutputs(QList<Norvastile::Proto::System::DiscreteOutput> &outputs);
    Core::Status getDiscreteOutput(Norvastile::Proto::System::DiscreteOutputId id, bool &state);
    Core::Status setDiscreteOutput(Norvastile::Proto::System::DiscreteOutputId id, bool state);

    // The VLAN is 64 bits on the wire: read as its low 32 bits, sent sign-extended.
    Core::Status getEthercatVlan(int &vlan);
    Core::Status setEthercatVlan(int vlan);

    Core::Status saveConfiguration(QVector<Norvastile::Proto::System::ConfigItem> items);
    Core::Status restart();
    Core::Status shutdown();

    // Streams the image at path in chunks, one reply awaited per chunk, and
    // then hands on the controller's replies until it ends the call. Blocks;
    // meant for a worker thread, and safe while the channel is replaced or
    // dropped; stop() (the client's shutdown) cancels it. A file that cannot
    // be opened gives ErrorNotFound and no call. It stops at the first failed
    // write or read, or reply coded other than 0 and Running or in state
    // UpdateFailed, and cancels the call. The result is that reply's code and
    // text (ErrorUnknown and its task status when its code says nothing),
    // else the call's failed end, else ErrorUnknown when the call ended
    // before the whole image was sent.
    Core::Status updateFirmware(QString path, FirmwareProgress progress);
    // The same through stub (see stubNow; a null stub is not connected),
    // cancelled also through cancel: the result is then the call's
    // cancellation. *imageSent (when given) tells whether the whole image
    // went out: a call that ends without an answer after it may still be
    // installed.
    Core::Status updateFirmware(const std::shared_ptr<Stub> &stub, QString path,
                                FirmwareProgress progress,
                                std::shared_ptr<Grpc::CallCancel> cancel, bool *imageSent = nullptr);

signals:
    void discreteInputChanged(Veltrane::Norvastile::Proto::System::DiscreteInputId id, bool state);
    void discreteOutputChanged(Veltrane::Norvastile::Proto::System::DiscreteOutputId id,
                               bool state);
    void locationChanged(double latitude, double longitude, double altitude);
    void nameChanged(QString name);
    void sunPositionChanged(double az, double el);
    void reflectorDiameterChanged(double diameter);
    void acqAidApertureChanged(double aperture);
    void timeStatusChanged(QString sources, QString stats, QString tracking);

private:
    void onEvent(const Norvastile::Proto::System::Event &event);
};

} // namespace Veltrane

Q_DECLARE_METATYPE(Veltrane::Norvastile::Proto::System::DiscreteInputId)
Q_DECLARE_METATYPE(Veltrane::Norvastile::Proto::System::DiscreteOutputId)
