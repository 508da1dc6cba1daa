/*
 * Turns typed C++ calls into requests of the Track gRPC service and turns the service's event
 * stream back into Qt signals. A getter or setter builds one request, starting from the onChannel
 * helpers when the setting belongs to a channel, and hands it with the matching stub method to
 * call(), which returns the status; a getter adds a lambda that copies the reply into the caller's
 * references. Events take the other way: the stream added in the constructor feeds onEvent, which
 * picks the signal by event type. Setters emit nothing themselves, so listeners hear of a change
 * only through an event.
 */
#include "services/trackclientservice.h"

namespace Veltrane {

namespace Track = Norvastile::Proto::Track;

namespace {

// Every operation takes the controller's code and description.
constexpr Grpc::ReplyStatus CodeAndText = Grpc::ReplyStatus::CodeAndDescription;

// A request addressed to one tracking channel.
template <class Request>
Request onChannel(int channel)
{
    // The other fields stay at their protobuf defaults until the caller fills them, so a setter
    // that forgets its value field would still compile and would send the default, such as 0 or
    // false.
    Request request;
    // The number is passed on unchecked; -1, which the configuration calls use for
    // channel-independent items, has to get through unchanged.
    request.set_channel(channel);
    return request;
}

// Adds the axis for the settings kept per channel and axis: noise bandwidth and damping factor.
// The request type must have both set_channel and set_axis, or the template does not compile.
template <class Request>
Request onChannelAxis(int channel, Axis axis)
{
    // The type has to be spelled out, since it occurs only in the return value and cannot be
    // deduced from the arguments.
    Request request = onChannel<Request>(channel);
    request.set_axis(axis);
    return request;
}

// Shared by loading and saving, whose request types differ but have the same channel and items
// fields. An empty list is not a special case: the request then has a channel and no items, and is
// sent all the same.
template <class Request>
Request withItems(int channel, const QVector<Track::ConfigItem> &items)
{
    Request request = onChannel<Request>(channel);
    // add_items appends to a repeated field, so the request keeps the order and length of the
    // list: three items of which the first and last are equal go out as three entries.
    for (Track::ConfigItem item : items)
        request.add_items(item);
    return request;
}

} // namespace

// The types are registered before the stream is added, so no event can reach a signal before Qt
// knows the argument types. Queued connections need registered types to store their arguments, and
// the signals are emitted on the completion-queue thread, so receivers living in another thread
// get them queued.
TrackClientService::TrackClientService(QSharedPointer<AppData> appData, QObject *parent)
    : ClientServiceT(serviceId(), QStringLiteral("Track Client Service"), appData, parent)
{
    // The name is the fully qualified spelling used in the header's slot declaration. Qt can look
    // argument types up by that text, and the local alias Track would not match it.
    qRegisterMetaType<Track::Event>("Veltrane::Norvastile::Proto::Track::Event");
    // Carried by our own signals; registered here too, whatever other
    // services exist.
    qRegisterMetaType<Axis>("Veltrane::Axis");
    // onRateMemoryChanged declares its timeout as int32_t. To the compiler this is just an alias
    // of an integer type, but a lookup by text treats it as a name of its own.
    qRegisterMetaType<int32_t>("int32_t");
    // The lambda calls onEvent directly, so the switch and the signals run on the thread that
    // delivers the event. It holds a bare this, which obliges the destructor to stop the stream
    // before the object goes.
    addStream<Track::EventRequest, Track::Event>(
        QStringLiteral("Track Event"), &Stub::AsyncGetEvents,
        [this](const Track::Event &event) { onEvent(event); });
}

TrackClientService::~TrackClientService()
{
    // The stream's callback calls into this object, so the stream has to stop while the object is
    // still whole. Leaving it to the base destructor would be too late: by then the
    // TrackClientService part is already destroyed.
    stopStreams();
}

// --- per-channel getters -------------------------------------------------------

Core::Status TrackClientService::getEnable(int channel, bool &enable)
{
    // The pattern of the getters below: the lambda writes through references to the caller's
    // variables, which works only because the call blocks until the reply has been handled. It
    // runs even when the controller refused the read, so a variable that was true before may be
    // false afterwards; look at the returned status before using the value.
    return call(&Stub::GetEnable, onChannel<Track::GetEnableRequest>(channel), CodeAndText,
                [&](const Track::GetEnableReply &reply) { enable = reply.enable(); });
}

Core::Status TrackClientService::getName(int channel, QString &name)
{
    return call(&Stub::GetName, onChannel<Track::GetNameRequest>(channel), CodeAndText,
                [&](const Track::GetNameReply &reply) {
                    // Protobuf hands strings over as std::string. fromStdString reads the bytes as
                    // UTF-8, the counterpart of toStdString in setName, so non-ASCII letters
                    // survive the round trip.
                    name = QString::fromStdString(reply.name());
                });
}

Core::Status TrackClientService::getInputType(int channel, Track::InputType &type)
{
    // InputType is the protobuf enum itself, so the value passes without a mapping table and a new
    // enumerator needs no change here.
    return call(&Stub::GetInputType, onChannel<Track::GetInputTypeRequest>(channel), CodeAndText,
                [&](const Track::GetInputTypeReply &reply) { type = reply.type(); });
}

Core::Status TrackClientService::getSource(int channel, Track::Source &source)
{
    return call(&Stub::GetSource, onChannel<Track::GetSourceRequest>(channel), CodeAndText,
                [&](const Track::GetSourceReply &reply) { source = reply.source(); });
}

Core::Status TrackClientService::getFrequency(int channel, double &frequency)
{
    return call(&Stub::GetFrequency, onChannel<Track::GetFrequencyRequest>(channel), CodeAndText,
                [&](const Track::GetFrequencyReply &reply) { frequency = reply.frequency(); });
}

Core::Status TrackClientService::getSaturationThreshold(int channel, double &threshold)
{
    return call(&Stub::GetSaturationThreshold,
                onChannel<Track::GetSaturationThresholdRequest>(channel), CodeAndText,
                [&](const Track::GetSaturationThresholdReply &reply) {
                    // threhold is the accessor generated from the reply's field name and has to
                    // match it; the request in setSaturationThreshold spells its field threshold.
                    threshold = reply.threhold();
                });
}

Core::Status TrackClientService::getAutoRxEnable(int channel, bool &enable)
{
    return call(&Stub::GetAutoRxEnable, onChannel<Track::GetAutoRxEnableRequest>(channel), CodeAndText,
                [&](const Track::GetAutoRxEnableReply &reply) { enable = reply.enable(); });
}

Core::Status TrackClientService::getAcquireThreshold(int channel, double &threshold)
{
    return call(&Stub::GetAcquireThreshold,
                onChannel<Track::GetAcquireThresholdRequest>(channel), CodeAndText,
                [&](const Track::GetAcquireThresholdReply &reply) {
                    threshold = reply.threshold();
                });
}

Core::Status TrackClientService::getAcquireHysteresis(int channel, double &hysteresis)
{
    return call(&Stub::GetAcquireHysteresis,
                onChannel<Track::GetAcquireHysteresisRequest>(channel), CodeAndText,
                [&](const Track::GetAcquireHysteresisReply &reply) {
                    hysteresis = reply.hysteresis();
                });
}

Core::Status TrackClientService::getAgcScale(int channel, double &scale)
{
    return call(&Stub::GetAgcScale, onChannel<Track::GetAgcScaleRequest>(channel), CodeAndText,
                [&](const Track::GetAgcScaleReply &reply) { scale = reply.scale(); });
}

Core::Status TrackClientService::getAgcZero(int channel, double &rssi)
{
    // The value travels in a field called rssi here, in setAgcZero and in the AgcZeroChanged event
    // alike.
    return call(&Stub::GetAgcZero, onChannel<Track::GetAgcZeroRequest>(channel), CodeAndText,
                [&](const Track::GetAgcZeroReply &reply) { rssi = reply.rssi(); });
}

Core::Status TrackClientService::getStrobeDelay(int channel, int &delay)
{
    return call(&Stub::GetStrobeDelay, onChannel<Track::GetStrobeDelayRequest>(channel), CodeAndText,
                [&](const Track::GetStrobeDelayReply &reply) { delay = reply.delay(); });
}

Core::Status TrackClientService::getSampleDiscard(int channel, Track::SampleDiscard &discard)
{
    return call(&Stub::GetSampleDiscard, onChannel<Track::GetSampleDiscardRequest>(channel),
                CodeAndText,
                [&](const Track::GetSampleDiscardReply &reply) { discard = reply.discard(); });
}

Core::Status TrackClientService::getNoiseBandwidth(int channel, Axis axis, double &bn)
{
    // The request names one axis and the reply brings one value, so reading two axes takes two
    // calls, each with its own status.
    return call(&Stub::GetNoiseBandwidth,
                onChannelAxis<Track::GetNoiseBandwidthRequest>(channel, axis), CodeAndText,
                [&](const Track::GetNoiseBandwidthReply &reply) { bn = reply.value(); });
}

Core::Status TrackClientService::getDynamicBwEnable(int channel, bool &enable)
{
    // This switch is read per channel, while the gain, threshold, range and smoothing of the
    // dynamic bandwidth are requested without a channel.
    return call(&Stub::GetDynamicBwEnable, onChannel<Track::GetDynamicBwEnableRequest>(channel),
                CodeAndText,
                [&](const Track::GetDynamicBwEnableReply &reply) { enable = reply.enable(); });
}

Core::Status TrackClientService::getAmSourceImpedance(int channel, double &impedance)
{
    return call(&Stub::GetAmSourceImpedance,
                onChannel<Track::GetAmSourceImpedanceRequest>(channel), CodeAndText,
                [&](const Track::GetAmSourceImpedanceReply &reply) {
                    impedance = reply.impedance();
                });
}

Core::Status TrackClientService::getAmOffsetVoltage(int channel, double &offset)
{
    return call(&Stub::GetAmOffsetVoltage, onChannel<Track::GetAmOffsetVoltageRequest>(channel),
                CodeAndText,
                [&](const Track::GetAmOffsetVoltageReply &reply) { offset = reply.offset(); });
}

Core::Status TrackClientService::getAgcSourceImpedance(int channel, double &impedance)
{
    // Same shape as getAmSourceImpedance. Each operation has its own message types, so pairing a
    // stub method with another operation's request is rejected by the compiler.
    return call(&Stub::GetAgcSourceImpedance,
                onChannel<Track::GetAgcSourceImpedanceRequest>(channel), CodeAndText,
                [&](const Track::GetAgcSourceImpedanceReply &reply) {
                    impedance = reply.impedance();
                });
}

Core::Status TrackClientService::getAgcOffsetVoltage(int channel, double &offset)
{
    return call(&Stub::GetAgcOffsetVoltage,
                onChannel<Track::GetAgcOffsetVoltageRequest>(channel), CodeAndText,
                [&](const Track::GetAgcOffsetVoltageReply &reply) { offset = reply.offset(); });
}

// --- tracking-loop getters -----------------------------------------------------

Core::Status TrackClientService::getDynamicBwGain(double &gain)
{
    // There is no channel to set, so a default-constructed message is the whole request and the
    // onChannel helper is not needed.
    return call(&Stub::GetDynamicBwGain, Track::GetDynamicBwGainRequest(), CodeAndText,
                [&](const Track::GetDynamicBwGainReply &reply) { gain = reply.gain(); });
}

Core::Status TrackClientService::getDynamicBwThreshold(double &threshold)
{
    return call(&Stub::GetDynamicBwThreshold, Track::GetDynamicBwThresholdRequest(), CodeAndText,
                [&](const Track::GetDynamicBwThresholdReply &reply) {
                    threshold = reply.threshold();
                });
}

Core::Status TrackClientService::getDynamicBwThresholdGain(double &gain)
{
    return call(&Stub::GetDynamicBwThresholdGain, Track::GetDynamicBwThresholdGainRequest(),
                CodeAndText,
                [&](const Track::GetDynamicBwThresholdGainReply &reply) { gain = reply.gain(); });
}

Core::Status TrackClientService::getDynamicBwRange(double &min, double &max)
{
    return call(&Stub::GetDynamicBwRange, Track::GetDynamicBwRangeRequest(), CodeAndText,
                [&](const Track::GetDynamicBwRangeReply &reply) {
                    // Both limits come from one reply and so belong together; two separate calls
                    // could mix limits from before and after a change. A reply with bnmin 0.5 and
                    // bnmax 4 gives min = 0.5 and max = 4.
                    min = reply.bnmin();
                    max = reply.bnmax();
                });
}

Core::Status TrackClientService::getDynamicBwSmoothing(int &smoothingFactor)
{
    return call(&Stub::GetDynamicBwSmoothing, Track::GetDynamicBwSmoothingRequest(), CodeAndText,
                [&](const Track::GetDynamicBwSmoothingReply &reply) {
                    // Protobuf's C++ generator puts field names in lower case, hence
                    // smoothingfactor() here and bnmin() or estimatefc() elsewhere.
                    smoothingFactor = reply.smoothingfactor();
                });
}

Core::Status TrackClientService::getMpc(bool &enable, double &angle)
{
    return call(&Stub::GetMpc, Track::GetMpcRequest(), CodeAndText,
                [&](const Track::GetMpcReply &reply) {
                    // The two values are copied independently: angle is filled in even when enable
                    // is false, so an angle other than zero does not mean that MPC is on.
                    enable = reply.enable();
                    angle = reply.angle();
                });
}

Core::Status TrackClientService::getRateMemory(bool &enable, int &timeout)
{
    return call(&Stub::GetRateMemory, Track::GetRateMemoryRequest(), CodeAndText,
                [&](const Track::GetRateMemoryReply &reply) {
                    // As with MPC, the timeout is copied whatever enable says: a reply of false
                    // and 500 gives the caller exactly those two values.
                    enable = reply.enable();
                    timeout = reply.timeout();
                });
}

Core::Status TrackClientService::getPositionMemory(bool &enable)
{
    return call(&Stub::GetPositionMemory, Track::GetPositionMemoryRequest(), CodeAndText,
                [&](const Track::GetPositionMemoryReply &reply) { enable = reply.enable(); });
}

Core::Status TrackClientService::getAutoRxSelect(bool &enable, double &threshold)
{
    // The switch and its threshold are read together and without a channel; getAutoRxEnable reads
    // a separate flag for one channel.
    return call(&Stub::GetAutoRxSelect, Track::GetAutoRxSelectRequest(), CodeAndText,
                [&](const Track::GetAutoRxSelectReply &reply) {
                    enable = reply.enable();
                    threshold = reply.threshold();
                });
}

Core::Status TrackClientService::getAutoGainSelect(bool &enable)
{
    return call(&Stub::GetAutoGainSelect, Track::GetAutoGainSelectRequest(), CodeAndText,
                [&](const Track::GetAutoGainSelectReply &reply) { enable = reply.enable(); });
}

Core::Status TrackClientService::getErrorFilterLength(int &length)
{
    // A changed length raises no signal, so code that displays it has to call this again to notice
    // a change made elsewhere.
    return call(&Stub::GetErrorFilterLength, Track::GetErrorFilterLengthRequest(), CodeAndText,
                [&](const Track::GetErrorFilterLengthReply &reply) { length = reply.length(); });
}

Core::Status TrackClientService::getScmHighPassFilterEnable(bool &enable)
{
    return call(&Stub::GetScmHighPassFilterEnable, Track::GetScmHighPassFilterEnableRequest(),
                CodeAndText,
                [&](const Track::GetScmHighPassFilterEnableReply &reply) {
                    enable = reply.enable();
                });
}

Core::Status TrackClientService::getLoopUpdateRate(int &rate)
{
    return call(&Stub::GetLoopUpdateRate, Track::GetLoopUpdateRateRequest(), CodeAndText,
                [&](const Track::GetLoopUpdateRateReply &reply) { rate = reply.rate(); });
}

// --- configuration -------------------------------------------------------------

Core::Status TrackClientService::loadConfiguration(int channel,
                                                   const QVector<Track::ConfigItem> &items)
{
    // Without a reply lambda the returned status is the entire result. It does not tell which
    // settings have new values after loading; those come in through events or have to be read with
    // the getters.
    return call(&Stub::LoadConfiguration,
                withItems<Track::LoadConfigurationRequest>(channel, items), CodeAndText);
}

Core::Status TrackClientService::saveConfiguration(int channel,
                                                   const QVector<Track::ConfigItem> &items)
{
    // Differs from loading only in the stub method and the request type, so a change in how items
    // are packed belongs in withItems, where both calls get it.
    return call(&Stub::SaveConfiguration,
                withItems<Track::SaveConfigurationRequest>(channel, items), CodeAndText);
}

// --- setters -------------------------------------------------------------------

Core::Status TrackClientService::setActiveChannel(int channel)
{
    // The channel number is itself the value being set, so onChannel already builds the complete
    // request. A change of the active channel raises no signal; onEvent drops it in its default
    // branch.
    return call(&Stub::SetActiveChannel, onChannel<Track::SetActiveChannelRequest>(channel),
                CodeAndText);
}

Core::Status TrackClientService::setEnable(int channel, bool enable)
{
    // The pattern of the setters below: build the request, fill in the value, send it, return the
    // status. Values are not checked on this side, and nothing is stored or emitted here, so
    // onEnableChanged follows only if the controller sends the matching event.
    auto request = onChannel<Track::SetEnableRequest>(channel);
    request.set_enable(enable);
    return call(&Stub::SetEnable, request, CodeAndText);
}

Core::Status TrackClientService::setName(int channel, const QString &name)
{
    auto request = onChannel<Track::SetNameRequest>(channel);
    // toStdString encodes as UTF-8, the encoding protobuf expects in string fields. A null QString
    // and an empty one both become an empty std::string, so the receiving side cannot tell them
    // apart.
    request.set_name(name.toStdString());
    return call(&Stub::SetName, request, CodeAndText);
}

Core::Status TrackClientService::setInputType(int channel, Track::InputType type)
{
    auto request = onChannel<Track::SetInputTypeRequest>(channel);
    request.set_type(type);
    return call(&Stub::SetInputType, request, CodeAndText);
}

Core::Status TrackClientService::setSource(int channel, Track::Source source)
{
    auto request = onChannel<Track::SetSourceRequest>(channel);
    // Neither the source nor the input type has a signal, so other users of the service learn of a
    // change only by calling the getter again.
    request.set_source(source);
    return call(&Stub::SetSource, request, CodeAndText);
}

Core::Status TrackClientService::setFrequency(int channel, double frequency)
{
    auto request = onChannel<Track::SetFrequencyRequest>(channel);
    // Sent as given, without scaling; getFrequency documents MHz, so 2250.5 stands for 2250.5 MHz.
    request.set_frequency(frequency);
    return call(&Stub::SetFrequency, request, CodeAndText);
}

Core::Status TrackClientService::setSaturationThreshold(int channel, double threshold)
{
    auto request = onChannel<Track::SetSaturationThresholdRequest>(channel);
    request.set_threshold(threshold);
    return call(&Stub::SetSaturationThreshold, request, CodeAndText);
}

Core::Status TrackClientService::setAcquireThreshold(int channel, double threshold)
{
    auto request = onChannel<Track::SetAcquireThresholdRequest>(channel);
    request.set_threshold(threshold);
    return call(&Stub::SetAcquireThreshold, request, CodeAndText);
}

Core::Status TrackClientService::setAcquireHysteresis(int channel, double hysteresis)
{
    auto request = onChannel<Track::SetAcquireHysteresisRequest>(channel);
    request.set_hysteresis(hysteresis);
    return call(&Stub::SetAcquireHysteresis, request, CodeAndText);
}

Core::Status TrackClientService::setAgcScale(int channel, double agcScale)
{
    auto request = onChannel<Track::SetAgcScaleRequest>(channel);
    request.set_scale(agcScale);
    return call(&Stub::SetAgcScale, request, CodeAndText);
}

Core::Status TrackClientService::setAgcZero(int channel, double rssi)
{
    auto request = onChannel<Track::SetAgcZeroRequest>(channel);
    request.set_rssi(rssi);
    return call(&Stub::SetAgcZero, request, CodeAndText);
}

Core::Status TrackClientService::setNoiseBandwidth(int channel, Axis axis, double bn)
{
    auto request = onChannelAxis<Track::SetNoiseBandwidthRequest>(channel, axis);
    // The number goes into a field called simply value, as it does for the damping factor; the
    // request type tells the two apart. setNoiseBandwidth(1, axis, 2.5) sends channel 1, that axis
    // and value 2.5.
    request.set_value(bn);
    return call(&Stub::SetNoiseBandwidth, request, CodeAndText);
}

Core::Status TrackClientService::setDampingFactor(int channel, Axis axis, double zeta)
{
    auto request = onChannelAxis<Track::SetDampingFactorRequest>(channel, axis);
    // This class has no getter for the damping factor; a current value comes in only through
    // onDampingFactorChanged, which carries the channel, the axis and the value.
    request.set_value(zeta);
    return call(&Stub::SetDampingFactor, request, CodeAndText);
}

Core::Status TrackClientService::setStrobeDelay(int channel, int delay)
{
    auto request = onChannel<Track::SetStrobeDelayRequest>(channel);
    request.set_delay(delay);
    return call(&Stub::SetStrobeDelay, request, CodeAndText);
}

Core::Status TrackClientService::setSampleDiscard(int channel, Track::SampleDiscard discard)
{
    auto request = onChannel<Track::SetSampleDiscardRequest>(channel);
    request.set_discard(discard);
    return call(&Stub::SetSampleDiscard, request, CodeAndText);
}

Core::Status TrackClientService::setDynamicBnEnable(int channel, bool enable)
{
    // The method says Bn where the stub, the messages and the signal say Bw, so a search for one
    // spelling misses the other. Of the setDynamic methods this is the only one that takes a
    // channel.
    auto request = onChannel<Track::SetDynamicBwEnableRequest>(channel);
    request.set_enable(enable);
    return call(&Stub::SetDynamicBwEnable, request, CodeAndText);
}

Core::Status TrackClientService::setDynamicBnGain(double gain)
{
    Track::SetDynamicBwGainRequest request;
    request.set_gain(gain);
    return call(&Stub::SetDynamicBwGain, request, CodeAndText);
}

Core::Status TrackClientService::setDynamicBnThreshold(double threshold)
{
    Track::SetDynamicBwThresholdRequest request;
    request.set_threshold(threshold);
    return call(&Stub::SetDynamicBwThreshold, request, CodeAndText);
}

Core::Status TrackClientService::setDynamicBnThresholdGain(double gain)
{
    // A separate setting from setDynamicBnGain, although the field is called gain in both.
    // Swapping the message type and the stub method together would still compile, so check both
    // when copying one of these methods.
    Track::SetDynamicBwThresholdGainRequest request;
    request.set_gain(gain);
    return call(&Stub::SetDynamicBwThresholdGain, request, CodeAndText);
}

Core::Status TrackClientService::setDynamicBnRange(double min, double max)
{
    Track::SetDynamicBwRangeRequest request;
    // The fields are set by name, so the order of these two assignments does not affect the
    // message. setDynamicBnRange(0.5, 4) sends bnmin 0.5 and bnmax 4; a reversed pair is sent as
    // it is, neither sorted nor rejected here.
    request.set_bnmax(max);
    request.set_bnmin(min);
    return call(&Stub::SetDynamicBwRange, request, CodeAndText);
}

Core::Status TrackClientService::setDynamicEstimateFc(double fc)
{
    // One setting goes by several names: EstimateFc in this method and in the signal
    // onDynamicBwEstimateFcChanged, DynamicBwFilter in the request and in the event type.
    Track::SetDynamicBwFilterRequest request;
    request.set_estimatefc(fc);
    return call(&Stub::SetDynamicBwFilter, request, CodeAndText);
}

Core::Status TrackClientService::setDynamicEstimateSmoothing(int smoothingFactor)
{
    // Read back with getDynamicBwSmoothing; a change of the smoothing factor raises no signal.
    Track::SetDynamicBwSmoothingRequest request;
    request.set_smoothingfactor(smoothingFactor);
    return call(&Stub::SetDynamicBwSmoothing, request, CodeAndText);
}

Core::Status TrackClientService::setMpc(bool enable, double angle)
{
    // The switch and the angle share one message and cannot be sent separately. To turn MPC on and
    // keep the angle, read it with getMpc first and pass it back.
    Track::SetMpcRequest request;
    request.set_enable(enable);
    request.set_angle(angle);
    return call(&Stub::SetMpc, request, CodeAndText);
}

Core::Status TrackClientService::setRateMemory(bool enable, int32_t timeout)
{
    Track::SetRateMemoryRequest request;
    request.set_enable(enable);
    // The timeout goes along even when enable is false, so setRateMemory(false, 0) sends 0 as a
    // real value. A caller that only wants to flip the switch passes the current timeout.
    request.set_timeout(timeout);
    return call(&Stub::SetRateMemory, request, CodeAndText);
}

Core::Status TrackClientService::setPositionMemory(bool enable)
{
    Track::SetPositionMemoryRequest request;
    request.set_enable(enable);
    return call(&Stub::SetPositionMemory, request, CodeAndText);
}

Core::Status TrackClientService::setAutoRxSelect(bool enable, double threshold)
{
    // This switch and setAutoRxEnable are different settings with different messages and signals:
    // this one has a threshold and no channel, the other a channel and no threshold.
    Track::SetAutoRxSelectRequest request;
    request.set_enable(enable);
    request.set_threshold(threshold);
    return call(&Stub::SetAutoRxSelect, request, CodeAndText);
}

Core::Status TrackClientService::setAutoRxEnable(int channel, bool enable)
{
    auto request = onChannel<Track::SetAutoRxEnableRequest>(channel);
    request.set_enable(enable);
    return call(&Stub::SetAutoRxEnable, request, CodeAndText);
}

Core::Status TrackClientService::setAutoGainSelect(bool enable)
{
    Track::SetAutoGainSelectRequest request;
    request.set_enable(enable);
    return call(&Stub::SetAutoGainSelect, request, CodeAndText);
}

Core::Status TrackClientService::setAmSourceImpedance(int channel, double impedance)
{
    auto request = onChannel<Track::SetAmSourceImpedanceRequest>(channel);
    request.set_impedance(impedance);
    return call(&Stub::SetAmSourceImpedance, request, CodeAndText);
}

Core::Status TrackClientService::setAmOffsetVoltage(int channel, double offset)
{
    auto request = onChannel<Track::SetAmOffsetVoltageRequest>(channel);
    request.set_offset(offset);
    return call(&Stub::SetAmOffsetVoltage, request, CodeAndText);
}

Core::Status TrackClientService::setAgcSourceImpedance(int channel, double impedance)
{
    auto request = onChannel<Track::SetAgcSourceImpedanceRequest>(channel);
    request.set_impedance(impedance);
    return call(&Stub::SetAgcSourceImpedance, request, CodeAndText);
}

Core::Status TrackClientService::setAgcOffsetVoltage(int channel, double offset)
{
    auto request = onChannel<Track::SetAgcOffsetVoltageRequest>(channel);
    request.set_offset(offset);
    return call(&Stub::SetAgcOffsetVoltage, request, CodeAndText);
}

Core::Status TrackClientService::setErrorFilterEnable(bool enable)
{
    // Enable, frequency and length of the error filter are three calls, each with its own status,
    // so when a later one fails the earlier ones have already been sent. None of the three raises
    // a signal.
    Track::SetErrorFilterEnableRequest request;
    request.set_enable(enable);
    return call(&Stub::SetErrorFilterEnable, request, CodeAndText);
}

Core::Status TrackClientService::setErrorFilterFrequency(double freq)
{
    // The request type shortens the word to Freq, while the stub method spells out Frequency.
    Track::SetErrorFilterFreqRequest request;
    request.set_frequency(freq);
    return call(&Stub::SetErrorFilterFrequency, request, CodeAndText);
}

Core::Status TrackClientService::setErrorFilterLength(int length)
{
    Track::SetErrorFilterLengthRequest request;
    request.set_length(length);
    return call(&Stub::SetErrorFilterLength, request, CodeAndText);
}

Core::Status TrackClientService::setScmHighPassFilterEnable(bool enable)
{
    Track::SetScmHighPassFilterEnableRequest request;
    request.set_enable(enable);
    return call(&Stub::SetScmHighPassFilterEnable, request, CodeAndText);
}

Core::Status TrackClientService::setLoopUpdateRate(int rate)
{
    Track::SetLoopUpdateRateRequest request;
    request.set_rate(rate);
    return call(&Stub::SetLoopUpdateRate, request, CodeAndText);
}

// --- events --------------------------------------------------------------------

// The payload is the member that goes with the type; when the event carries
// another member or none, the accessor gives an empty reply: zeros, false, "".
// The payload's own status is not looked at.
void TrackClientService::onEvent(const Track::Event &event)
{
    // The type alone selects the branch, and each branch reads only its own payload member. An
    // event of type MpcChanged whose mpc holds true and 12.5 becomes onMpcChanged(true, 12.5).
    switch (event.type()) {
    case Track::Event::AgcScaleChanged:
        emit onAgcScaleChanged(event.agcscale().channel(), event.agcscale().scale());
        break;
    // The braces give bn a scope of its own; without them the later case labels would jump past
    // its initialisation, which C++ does not allow.
    case Track::Event::NoiseBandwidthChanged: {
        // The payload reuses the getter's reply message, which has a channel and an axis besides
        // the value. The reference points into event, or to protobuf's shared default message when
        // the member is absent; the signal takes its arguments by value, so none of them refers
        // back to it.
        const Track::GetNoiseBandwidthReply &bn = event.noisebandwidth();
        emit onNoiseBandwidthChanged(bn.channel(), bn.axis(), bn.value());
        break;
    }
    case Track::Event::DampingFactorChanged: {
        const Track::GetDampingFactorReply &zeta = event.dampingfactor();
        emit onDampingFactorChanged(zeta.channel(), zeta.axis(), zeta.value());
        break;
    }
    case Track::Event::DynamicBwEnableChanged:
        // Per channel on the wire; the signal has no channel.
        emit onDynamicBwEnableChanged(event.dynbwenable().enable());
        break;
    case Track::Event::DynamicBwGainChanged:
        emit onDynamicBwGainChanged(event.dynbwgain().gain());
        break;
    case Track::Event::DynamicBwThresholdChanged:
        emit onDynamicBwThresholdChanged(event.dynbwthreshold().threshold());
        break;
    case Track::Event::DynamicBwThresholdGainChanged:
        emit onDynamicBwThresholdGainChanged(event.dynbwthresholdgain().gain());
        break;
    case Track::Event::DynamicBwRangeChanged:
        // Minimum first, as in the signal and in getDynamicBwRange. Both arguments are doubles, so
        // the compiler would not notice a swap.
        emit onDynamicBwRangeChanged(event.dynbwrange().bnmin(), event.dynbwrange().bnmax());
        break;
    case Track::Event::DynamicBwFilterChanged:
        emit onDynamicBwEstimateFcChanged(event.dynbwfilter().estimatefc());
        break;
    case Track::Event::MpcChanged:
        emit onMpcChanged(event.mpc().enable(), event.mpc().angle());
        break;
    case Track::Event::RateMemoryChanged:
        emit onRateMemoryChanged(event.ratememory().enable(), event.ratememory().timeout());
        break;
    case Track::Event::PositionMemoryChanged:
        emit onPositionMemoryChanged(event.positionmemory().enable());
        break;
    case Track::Event::AutoRxSelectChanged:
        emit onAutoRxSelectChanged(event.autorxselect().enable(),
                                   event.autorxselect().threshold());
        break;
    case Track::Event::AutoGainSelectChanged:
        emit onAutoGainSelectChanged(event.autogainselect().enable());
        break;
    case Track::Event::EnableChanged:
        emit onEnableChanged(event.enable().channel(), event.enable().enable());
        break;
    case Track::Event::NameChanged:
        // The QString is built here and passed by value, so a queued receiver has its own copy and
        // does not depend on event, which may be gone by the time the slot runs.
        emit onNameChanged(event.name().channel(), QString::fromStdString(event.name().name()));
        break;
    case Track::Event::FrequencyChanged:
        emit onFrequencyChanged(event.frequency().channel(), event.frequency().frequency());
        break;
    case Track::Event::AutoRxEnableChanged:
        emit onAutoRxEnableChanged(event.autorxenable().channel(), event.autorxenable().enable());
        break;
    case Track::Event::AgcZeroChanged:
        emit onAgcZeroChanged(event.agczero().channel(), event.agczero().rssi());
        break;
    // The event names are shorter than the signal names: AmImpedanceChanged becomes
    // onAmSourceImpedanceChanged and AmOffsetChanged becomes onAmOffsetVoltageChanged, and the two
    // AGC cases follow the same scheme.
    case Track::Event::AmImpedanceChanged:
        emit onAmSourceImpedanceChanged(event.amimpedance().channel(),
                                        event.amimpedance().impedance());
        break;
    case Track::Event::AmOffsetChanged:
        emit onAmOffsetVoltageChanged(event.amoffset().channel(), event.amoffset().offset());
        break;
    case Track::Event::AgcImpedanceChanged:
        emit onAgcSourceImpedanceChanged(event.agcimpedance().channel(),
                                         event.agcimpedance().impedance());
        break;
    case Track::Event::AgcOffsetChanged:
        emit onAgcOffsetVoltageChanged(event.agcoffset().channel(), event.agcoffset().offset());
        break;
    // The enumerator begins in lower case, unlike its neighbours, and has to be written as it was
    // generated.
    case Track::Event::loopUpdateRateChanged:
        emit onLoopUpdateRateChanged(event.loopupdaterate().rate());
        break;
    // With a default branch the compiler does not warn about an enumerator that has no case, so a
    // new event type stays silent until it gets both a case here and a signal in the header.
    default:
        // The active channel, input type, source, thresholds, strobe delay,
        // sample discard, error filter, SCM high-pass, smoothing and unknown
        // types raise nothing.
        break;
    }
}

} // namespace Veltrane
