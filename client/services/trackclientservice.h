/*
 * Declares the client side of the Track service: calls that read or change one setting on the
 * controller, and signals that report changes from its event stream. Calls return the status and
 * pass results through reference parameters; events come in through the private onEvent, which
 * emits them again as typed signals. To follow a setting, connect its signal and read the starting
 * value with its getter, since a signal comes only with an event. A receiver living in another
 * thread gets queued delivery from Qt's automatic connections; a direct connection would run its
 * slot on the emitting thread.
 */
#pragma once

#include "rpc/clientservice.h"

#include "nv-track.grpc.pb.h"

#include <QString>
#include <QVector>

#include <cstdint>

namespace Veltrane {

// The tracking receiver channels and the tracking loop: one blocking getter
// or setter per setting, the loading and saving of the stored configuration,
// and the setting-change events of the Track service.
//
// Channels are counted from 0. Getters write their out-values whenever the
// transport succeeded, also when the controller refused the read.
class TrackClientService : public ClientServiceT<Norvastile::Proto::Track::GrpcService>
{
    Q_OBJECT

public:
    // Static, so the id can be had without an instance; the constructor passes the same value to
    // the base class, so the two cannot drift apart.
    static QString serviceId() { return QStringLiteral("{01B0A01E-F734-4B56-B3DC-513726ECCE46}"); }

    // Hands appData on to the base class and adds the event stream; the class has no data members
    // of its own.
    explicit TrackClientService(QSharedPointer<AppData> appData, QObject *parent = nullptr);
    // Stops the event stream, whose callback calls into this object.
    ~TrackClientService() override;

    // --- per channel ---
    Core::Status getEnable(int channel, bool &enable);
    Core::Status getName(int channel, QString &name);
    Core::Status getInputType(int channel, Veltrane::Norvastile::Proto::Track::InputType &type);
    Core::Status getSource(int channel, Veltrane::Norvastile::Proto::Track::Source &source);
    Core::Status getFrequency(int channel, double &frequency); // MHz
    Core::Status getSaturationThreshold(int channel, double &threshold);
    Core::Status getAutoRxEnable(int channel, bool &enable);
    Core::Status getAcquireThreshold(int channel, double &threshold);
    Core::Status getAcquireHysteresis(int channel, double &hysteresis);
    Core::Status getAgcScale(int channel, double &scale); // dB/V
    Core::Status getAgcZero(int channel, double &rssi);   // dBm
    Core::Status getStrobeDelay(int channel, int &delay); // microseconds
    Core::Status getSampleDiscard(int channel,
                                  Veltrane::Norvastile::Proto::Track::SampleDiscard &discard);
    // Kept per axis as well as per channel; bn receives the value of the one axis asked for.
    Core::Status getNoiseBandwidth(int channel, Veltrane::Axis axis, double &bn);
    // Takes a channel, unlike the other dynamic bandwidth getters.
    Core::Status getDynamicBwEnable(int channel, bool &enable);
    Core::Status getAmSourceImpedance(int channel, double &impedance); // ohms
    Core::Status getAmOffsetVoltage(int channel, double &offset);      // volts
    Core::Status getAgcSourceImpedance(int channel, double &impedance);
    Core::Status getAgcOffsetVoltage(int channel, double &offset);

    // --- tracking loop ---
    Core::Status getDynamicBwGain(double &gain);
    Core::Status getDynamicBwThreshold(double &threshold);
    Core::Status getDynamicBwThresholdGain(double &gain);
    Core::Status getDynamicBwRange(double &min, double &max);
    Core::Status getDynamicBwSmoothing(int &smoothingFactor);
    Core::Status getMpc(bool &enable, double &angle);
    Core::Status getRateMemory(bool &enable, int &timeout);
    Core::Status getPositionMemory(bool &enable);
    Core::Status getAutoRxSelect(bool &enable, double &threshold);
    Core::Status getAutoGainSelect(bool &enable);
    Core::Status getErrorFilterLength(int &length);
    Core::Status getScmHighPassFilterEnable(bool &enable);
    Core::Status getLoopUpdateRate(int &rate);

public slots:
    // Per-channel items go with their channel, channel-independent ones with
    // channel -1. Items are sent in order, duplicates included.
    Core::Status loadConfiguration(
        int channel, const QVector<Veltrane::Norvastile::Proto::Track::ConfigItem> &items);
    // Follows the channel and item rules given for loading; an empty list is still sent.
    Core::Status saveConfiguration(
        int channel, const QVector<Veltrane::Norvastile::Proto::Track::ConfigItem> &items);

    // No signal reports this change, so other users of the service are not told through this
    // class.
    Core::Status setActiveChannel(int channel);
    Core::Status setEnable(int channel, bool enable);
    Core::Status setName(int channel, const QString &name);
    Core::Status setInputType(int channel, Veltrane::Norvastile::Proto::Track::InputType type);
    Core::Status setSource(int channel, Veltrane::Norvastile::Proto::Track::Source source);
    Core::Status setFrequency(int channel, double frequency);
    Core::Status setSaturationThreshold(int channel, double threshold);
    Core::Status setAcquireThreshold(int channel, double threshold);
    Core::Status setAcquireHysteresis(int channel, double hysteresis);
    Core::Status setAgcScale(int channel, double agcScale);
    Core::Status setAgcZero(int channel, double rssi);
    Core::Status setNoiseBandwidth(int channel, Veltrane::Axis axis, double bn);
    Core::Status setDampingFactor(int channel, Veltrane::Axis axis, double zeta);
    Core::Status setStrobeDelay(int channel, int delay);
    Core::Status setSampleDiscard(int channel,
                                  Veltrane::Norvastile::Proto::Track::SampleDiscard discard);
    // The setters say Bn where the getters and signals say Bw; they address the same settings.
    Core::Status setDynamicBnEnable(int channel, bool enable);
    Core::Status setDynamicBnGain(double gain);
    Core::Status setDynamicBnThreshold(double threshold);
    Core::Status setDynamicBnThresholdGain(double gain);
    // The controller takes the maximum first.
    Core::Status setDynamicBnRange(double min, double max);
    // The matching signal is onDynamicBwEstimateFcChanged; there is no getter for this value.
    Core::Status setDynamicEstimateFc(double fc);
    Core::Status setDynamicEstimateSmoothing(int smoothingFactor);
    // Sends both values together, so changing only the switch means passing the current angle
    // again.
    Core::Status setMpc(bool enable, double angle);
    // The timeout is an int32_t here and in onRateMemoryChanged, but an int in getRateMemory.
    Core::Status setRateMemory(bool enable, int32_t timeout);
    Core::Status setPositionMemory(bool enable);
    Core::Status setAutoRxSelect(bool enable, double threshold);
    Core::Status setAutoRxEnable(int channel, bool enable);
    Core::Status setAutoGainSelect(bool enable);
    Core::Status setAmSourceImpedance(int channel, double impedance);
    Core::Status setAmOffsetVoltage(int channel, double offset);
    Core::Status setAgcSourceImpedance(int channel, double impedance);
    Core::Status setAgcOffsetVoltage(int channel, double offset);
    Core::Status setErrorFilterEnable(bool enable);
    Core::Status setErrorFilterFrequency(double freq);
    Core::Status setErrorFilterLength(int length);
    Core::Status setScmHighPassFilterEnable(bool enable);
    Core::Status setLoopUpdateRate(int rate);

signals:
    // Emitted on the completion-queue thread.
    void onEnableChanged(int channel, bool enable);
    void onNameChanged(int channel, QString name);
    void onFrequencyChanged(int channel, double frequency);
    void onAgcScaleChanged(int channel, double scale);
    // value is the figure that getAgcZero returns as rssi.
    void onAgcZeroChanged(int channel, double value);
    // Reports one axis at a time, so new values for two axes need two events.
    void onNoiseBandwidthChanged(int channel, Veltrane::Axis axis, double bn);
    void onDampingFactorChanged(int channel, Veltrane::Axis axis, double zeta);
    // Carries no channel although the setting is per channel. A receiver that shows channels
    // separately has to call getDynamicBwEnable for each of them to find out which one changed.
    void onDynamicBwEnableChanged(bool enable);
    void onDynamicBwEstimateFcChanged(double fc);
    void onDynamicBwGainChanged(double gain);
    void onDynamicBwRangeChanged(double min, double max);
    void onDynamicBwThresholdChanged(double threshold);
    void onDynamicBwThresholdGainChanged(double gain);
    void onMpcChanged(bool enable, double angle);
    // The constructor registers the name int32_t for this signal, since Qt may look argument types
    // up as they are spelled here; a different spelling needs a matching registration.
    void onRateMemoryChanged(bool enable, int32_t timeout);
    void onPositionMemoryChanged(bool enable);
    void onAutoRxSelectChanged(bool enable, double threshold);
    void onAutoRxEnableChanged(int channel, bool enable);
    void onAutoGainSelectChanged(bool enable);
    void onAmSourceImpedanceChanged(int channel, double impedance);
    void onAmOffsetVoltageChanged(int channel, double offset);
    void onAgcSourceImpedanceChanged(int channel, double impedance);
    void onAgcOffsetVoltageChanged(int channel, double offset);
    void onLoopUpdateRateChanged(int rate);

private slots:
    // Called directly by the stream's callback and not through a connection, so it runs on the
    // completion-queue thread, which is why the signals above are emitted there.
    void onEvent(const Veltrane::Norvastile::Proto::Track::Event &event);
};

} // namespace Veltrane

// Has to stand outside the namespace, with the type's fully qualified name. It makes the type
// known to Qt's metatype templates at compile time; the constructor's qRegisterMetaType then
// registers the name at run time.
Q_DECLARE_METATYPE(Veltrane::Norvastile::Proto::Track::Event)
