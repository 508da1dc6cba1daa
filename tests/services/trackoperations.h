/*
 * Turns calls on the Track client service into table rows that a test can run without knowing
 * their arguments or types. A row's lambda makes the call with fixed arguments and, for a getter,
 * flattens the out-values into one string through values(), which joins what the text() overloads
 * print. One string comparison then checks a bool, an enum or a pair of doubles alike. The getters
 * come first in the table, so a test that wants them to read back what the setters stored must
 * choose its own order. A value changed in a setter row has to change in the matching getter row
 * too.
 */
#pragma once

// Every operation of the Track client service with the request it sends and
// the out-values it takes from a reply, shared by the tests against the fake
// controller and against the simulated one. The getters' values are what the
// setters below store, so a controller that keeps settings gives them back.

#include "services/trackclientservice.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <type_traits>

namespace Veltrane {
namespace Test {

namespace TrackOps {

namespace Track = Veltrane::Norvastile::Proto::Track;

// --- values as text ----------------------------------------------------------

inline QString text(bool value)
{
    // Bool needs its own overload: without it the value would be promoted to int and print as 1 or
    // 0, which would not match the "true" in the expected texts.
    return value ? QStringLiteral("true") : QStringLiteral("false");
}
// Plain decimal with a sign, so an int that the call never wrote shows in a failure as -7 beside
// the expected 125.
inline QString text(int value)
{
    return QString::number(value);
}
inline QString text(double value)
{
    return QString::number(value, 'g', 12);
}
// The quotes keep an empty string visible and show where a string with spaces begins and ends.
// Nothing inside is escaped. Pass a QString and not a bare literal: a const char * converts to
// bool before it converts to QString, so it would pick the bool overload and print true.
inline QString text(const QString &value)
{
    return QLatin1Char('"') + value + QLatin1Char('"');
}
// Prints the enum's number, not its name, so the expected text of an enum row is a number:
// S_Combiner3 reads back as 18. The enable_if keeps this template out of overload resolution for
// anything but enums. For an unscoped enum it still wins over text(int), being an exact match
// where the other needs a promotion; for a scoped one it is the only match.
template <class Enum, class = std::enable_if_t<std::is_enum<Enum>::value>>
inline QString text(Enum value)
{
    return QString::number(static_cast<int>(value));
}

// Has to stand below the text() overloads. Built-in types such as int and double bring no
// namespace of their own into the lookup, so an overload for such a type added further down would
// not be found from here.
template <class... Values>
inline QString joined(const QString &separator, const Values &...v)
{
    // The pack expands inside braces, which fixes the evaluation and the element order to the
    // argument order. One value gives a one-element list and so no separator; no values give an
    // empty string.
    return QStringList{text(v)...}.join(separator);
}

// The single space is part of the expected texts: 0.5 and 0.75 become "0.5 0.75", and true with
// 4.5 becomes "true 4.5".
template <class... Values>
inline QString values(const Values &...v)
{
    return joined(QStringLiteral(" "), v...);
}

using Op = std::function<Core::Status(TrackClientService &, QString &out)>;

// An aggregate that the table fills by position, so reordering the fields or inserting one means
// touching the rows as well. The three text fields next to each other have the same type, and the
// compiler would not notice if two of them were swapped. The char pointers refer to string
// literals, which outlive any test.
struct Operation
{
    // The remote method's name, which may differ from the client method's: setDynamicEstimateFc
    // has the row "SetDynamicBwFilter". The round-trip test also sorts rows by this text, so the
    // "Get" prefix and the word "Configuration" in it carry meaning.
    const char *rpc;
    // A getter's lambda assigns out before it returns the status, whatever that status is, so
    // after a failed call the text still shows what the variables held. Setter and configuration
    // lambdas leave out alone, which is why their last column is empty.
    Op call;
    const char *request; // what goes out, in text format
    const char *reply;   // values of the scripted reply (getters)
    // UTF-8, like the other texts; convert it with QString::fromUtf8 before comparing, or names
    // with characters beyond ASCII will not match.
    const char *out;     // the getter's out-values as written
};

// Out-values start from values no reply below carries.
inline const Operation operations[] = {
    // --- per-channel getters
    {"GetEnable",
     [](TrackClientService &t, QString &out) {
         // A bool has just two values, so the row can tell written from untouched only because it
         // starts at false and expects true. A row expecting false would have to start at true.
         bool enable = false;
         const Core::Status s = t.getEnable(2, enable);
         out = values(enable);
         return s;
     },
     "channel: 2", "channel: 2 enable: true", "true"},
    {"GetName",
     [](TrackClientService &t, QString &out) {
         // The starting text would come out as "untouched" in quotes if the getter left the name
         // alone.
         QString name = QStringLiteral("untouched");
         const Core::Status s = t.getName(1, name);
         out = values(name);
         return s;
     },
     "channel: 1", "channel: 1 name: \"S\303\274d \316\251\"", "\"S\303\274d \316\251\""},
    {"GetInputType",
     [](TrackClientService &t, QString &out) {
         // The start has to be a different enumerator from the one in the reply, since -7 is not
         // at hand as a marker for an enum. IT_Norvastile then comes out as its number, 2.
         Track::InputType type = Track::IT_Analog;
         const Core::Status s = t.getInputType(3, type);
         out = values(type);
         return s;
     },
     "channel: 3", "channel: 3 type: IT_Norvastile", "2"},
    {"GetSource",
     [](TrackClientService &t, QString &out) {
         // Starts at another source than the reply's S_Combiner3, so a getter that writes nothing
         // cannot produce the expected 18.
         Track::Source source = Track::S_Input1;
         const Core::Status s = t.getSource(4, source);
         out = values(source);
         return s;
     },
     "channel: 4", "channel: 4 source: S_Combiner3", "18"},
    {"GetFrequency",
     [](TrackClientService &t, QString &out) {
         // If the getter does not write the value, the row yields "-7" instead of "2251.5" and the
         // comparison fails even when the status reports success.
         double frequency = -7;
         const Core::Status s = t.getFrequency(5, frequency);
         out = values(frequency);
         return s;
     },
     "channel: 5", "channel: 5 frequency: 2251.5", "2251.5"},
    {"GetSaturationThreshold",
     [](TrackClientService &t, QString &out) {
         double threshold = -7;
         const Core::Status s = t.getSaturationThreshold(1, threshold);
         out = values(threshold);
         return s;
     },
     "channel: 1", "channel: 1 threhold: -12.5", "-12.5"},
    {"GetAutoRxEnable",
     [](TrackClientService &t, QString &out) {
         bool enable = false;
         const Core::Status s = t.getAutoRxEnable(4, enable);
         out = values(enable);
         return s;
     },
     "channel: 4", "channel: 4 enable: true", "true"},
    {"GetAcquireThreshold",
     [](TrackClientService &t, QString &out) {
         double threshold = -7;
         const Core::Status s = t.getAcquireThreshold(2, threshold);
         out = values(threshold);
         return s;
     },
     "channel: 2", "channel: 2 threshold: 3.25", "3.25"},
    {"GetAcquireHysteresis",
     [](TrackClientService &t, QString &out) {
         double hysteresis = -7;
         const Core::Status s = t.getAcquireHysteresis(2, hysteresis);
         out = values(hysteresis);
         return s;
     },
     "channel: 2", "channel: 2 hysteresis: 1.5", "1.5"},
    {"GetAgcScale",
     [](TrackClientService &t, QString &out) {
         double scale = -7;
         const Core::Status s = t.getAgcScale(1, scale);
         out = values(scale);
         return s;
     },
     "channel: 1", "channel: 1 scale: 20.5", "20.5"},
    {"GetAgcZero",
     [](TrackClientService &t, QString &out) {
         // Other rows here expect negative values as well, so a start value for a new row has to
         // be checked against the reply and not just be negative.
         double rssi = -7;
         const Core::Status s = t.getAgcZero(1, rssi);
         out = values(rssi);
         return s;
     },
     "channel: 1", "channel: 1 rssi: -95.5", "-95.5"},
    {"GetStrobeDelay",
     [](TrackClientService &t, QString &out) {
         int delay = -7;
         const Core::Status s = t.getStrobeDelay(3, delay);
         out = values(delay);
         return s;
     },
     "channel: 3", "channel: 3 delay: 125", "125"},
    {"GetSampleDiscard",
     [](TrackClientService &t, QString &out) {
         // SD_15Percent is only the start; the reply's SD_30Percent prints as 3, the enumerator's
         // number and not its percentage.
         Track::SampleDiscard discard = Track::SD_15Percent;
         const Core::Status s = t.getSampleDiscard(1, discard);
         out = values(discard);
         return s;
     },
     "channel: 1", "channel: 1 discard: SD_30Percent", "3"},
    {"GetNoiseBandwidth",
     [](TrackClientService &t, QString &out) {
         double bn = -7;
         // The axis belongs to the request, so this row checks that both arguments go out: channel
         // 2 and El, neither of which appears in the reply text.
         const Core::Status s = t.getNoiseBandwidth(2, El, bn);
         out = values(bn);
         return s;
     },
     // The reply's own channel and axis are not read.
     "channel: 2 axis: El", "channel: 5 axis: Az value: 0.75", "0.75"},
    {"GetDynamicBwEnable",
     [](TrackClientService &t, QString &out) {
         bool enable = false;
         const Core::Status s = t.getDynamicBwEnable(6, enable);
         out = values(enable);
         return s;
     },
     "channel: 6", "channel: 6 enable: true", "true"},
    {"GetAmSourceImpedance",
     [](TrackClientService &t, QString &out) {
         double impedance = -7;
         const Core::Status s = t.getAmSourceImpedance(1, impedance);
         out = values(impedance);
         return s;
     },
     "channel: 1", "channel: 1 impedance: 50", "50"},
    {"GetAmOffsetVoltage",
     [](TrackClientService &t, QString &out) {
         double offset = -7;
         const Core::Status s = t.getAmOffsetVoltage(1, offset);
         out = values(offset);
         return s;
     },
     "channel: 1", "channel: 1 offset: -0.25", "-0.25"},
    {"GetAgcSourceImpedance",
     [](TrackClientService &t, QString &out) {
         double impedance = -7;
         const Core::Status s = t.getAgcSourceImpedance(2, impedance);
         out = values(impedance);
         return s;
     },
     "channel: 2", "channel: 2 impedance: 75", "75"},
    {"GetAgcOffsetVoltage",
     [](TrackClientService &t, QString &out) {
         double offset = -7;
         const Core::Status s = t.getAgcOffsetVoltage(2, offset);
         out = values(offset);
         return s;
     },
     "channel: 2", "channel: 2 offset: 0.125", "0.125"},

    // --- tracking-loop getters
    {"GetDynamicBwGain",
     [](TrackClientService &t, QString &out) {
         // The tracking-loop getters take no channel, so their request has no fields to print and
         // its text is empty.
         double gain = -7;
         const Core::Status s = t.getDynamicBwGain(gain);
         out = values(gain);
         return s;
     },
     "", "gain: 1.75", "1.75"},
    {"GetDynamicBwThreshold",
     [](TrackClientService &t, QString &out) {
         double threshold = -7;
         const Core::Status s = t.getDynamicBwThreshold(threshold);
         out = values(threshold);
         return s;
     },
     "", "threshold: 0.3", "0.3"},
    {"GetDynamicBwThresholdGain",
     [](TrackClientService &t, QString &out) {
         double gain = -7;
         const Core::Status s = t.getDynamicBwThresholdGain(gain);
         out = values(gain);
         return s;
     },
     "", "gain: 2.5", "2.5"},
    {"GetDynamicBwRange",
     [](TrackClientService &t, QString &out) {
         // The reply names bnMax before bnMin while the out-values are printed minimum first. A
         // getter that mixed up the two would give "0.75 0.5" and fail against "0.5 0.75".
         double min = -7, max = -7;
         const Core::Status s = t.getDynamicBwRange(min, max);
         out = values(min, max);
         return s;
     },
     "", "bnMax: 0.75 bnMin: 0.5", "0.5 0.75"},
    {"GetDynamicBwSmoothing",
     [](TrackClientService &t, QString &out) {
         int smoothing = -7;
         const Core::Status s = t.getDynamicBwSmoothing(smoothing);
         out = values(smoothing);
         return s;
     },
     "", "smoothingFactor: 8", "8"},
    {"GetMpc",
     [](TrackClientService &t, QString &out) {
         // Each out-value has its own start, so a getter that fills only one of them still fails:
         // with the angle left alone the text would be "true -7".
         bool enable = false;
         double angle = -7;
         const Core::Status s = t.getMpc(enable, angle);
         out = values(enable, angle);
         return s;
     },
     "", "enable: true angle: 4.5", "true 4.5"},
    {"GetRateMemory",
     [](TrackClientService &t, QString &out) {
         bool enable = false;
         int timeout = -7;
         const Core::Status s = t.getRateMemory(enable, timeout);
         out = values(enable, timeout);
         return s;
     },
     "", "enable: true timeout: 30", "true 30"},
    {"GetPositionMemory",
     [](TrackClientService &t, QString &out) {
         bool enable = false;
         const Core::Status s = t.getPositionMemory(enable);
         out = values(enable);
         return s;
     },
     "", "enable: true", "true"},
    {"GetAutoRxSelect",
     [](TrackClientService &t, QString &out) {
         // This pair takes no channel, unlike getAutoRxEnable above, which is asked per channel;
         // the two are separate calls with separate rows.
         bool enable = false;
         double threshold = -7;
         const Core::Status s = t.getAutoRxSelect(enable, threshold);
         out = values(enable, threshold);
         return s;
     },
     "", "enable: true threshold: 6.5", "true 6.5"},
    {"GetAutoGainSelect",
     [](TrackClientService &t, QString &out) {
         bool enable = false;
         const Core::Status s = t.getAutoGainSelect(enable);
         out = values(enable);
         return s;
     },
     "", "enable: true", "true"},
    {"GetErrorFilterLength",
     [](TrackClientService &t, QString &out) {
         int length = -7;
         const Core::Status s = t.getErrorFilterLength(length);
         out = values(length);
         return s;
     },
     "", "length: 16", "16"},
    {"GetScmHighPassFilterEnable",
     [](TrackClientService &t, QString &out) {
         bool enable = false;
         const Core::Status s = t.getScmHighPassFilterEnable(enable);
         out = values(enable);
         return s;
     },
     "", "enable: true", "true"},
    {"GetLoopUpdateRate",
     [](TrackClientService &t, QString &out) {
         int rate = -7;
         const Core::Status s = t.getLoopUpdateRate(rate);
         out = values(rate);
         return s;
     },
     "", "rate: 200", "200"},

    // --- configuration
    {"LoadConfiguration",
     [](TrackClientService &t, QString &) {
         // Both items belong to the tracking loop and go with channel -1. The simulated controller
         // refuses an item such as CI_Enable without a channel, so adding a channel's item here
         // would break the round trip. The list is sent as one repeated field, hence one "items:"
         // for each entry, in the order given.
         return t.loadConfiguration(-1, {Track::CI_DynamicBwRange, Track::CI_Mpc});
     },
     "items: CI_DynamicBwRange items: CI_Mpc channel: -1", "", ""},
    {"SaveConfiguration",
     [](TrackClientService &t, QString &) {
         // Items of a channel are sent with that channel's number, here 3. In the round-trip test
         // this runs before any setter, so it stores the values the controller started with.
         return t.saveConfiguration(3, {Track::CI_Frequency, Track::CI_Name});
     },
     "items: CI_Frequency items: CI_Name channel: 3", "", ""},

    // --- setters
    {"SetActiveChannel",
     [](TrackClientService &t, QString &) { return t.setActiveChannel(3); }, "channel: 3", "",
     ""},
    {"SetEnable", [](TrackClientService &t, QString &) { return t.setEnable(2, true); },
     "channel: 2 enable: true", "", ""},
    {"SetName",
     [](TrackClientService &t, QString &) {
         // The escapes are the UTF-8 bytes of letters beyond ASCII, and fromUtf8 turns them into
         // characters. They are octal because an octal escape ends after three digits; a
         // hexadecimal one would swallow the letter d that follows, itself a hexadecimal digit.
         // The GetName row uses the same bytes, so the name can be read back.
         return t.setName(1, QString::fromUtf8("S\303\274d \316\251"));
     },
     "channel: 1 name: \"S\303\274d \316\251\"", "", ""},
    {"SetInputType",
     [](TrackClientService &t, QString &) { return t.setInputType(3, Track::IT_Norvastile); },
     "channel: 3 type: IT_Norvastile", "", ""},
    {"SetSource",
     [](TrackClientService &t, QString &) { return t.setSource(4, Track::S_Combiner3); },
     "channel: 4 source: S_Combiner3", "", ""},
    {"SetFrequency", [](TrackClientService &t, QString &) { return t.setFrequency(5, 2251.5); },
     "channel: 5 frequency: 2251.5", "", ""},
    {"SetSaturationThreshold",
     [](TrackClientService &t, QString &) { return t.setSaturationThreshold(1, -12.5); },
     "channel: 1 threshold: -12.5", "", ""},
    {"SetAcquireThreshold",
     [](TrackClientService &t, QString &) { return t.setAcquireThreshold(2, 3.25); },
     "channel: 2 threshold: 3.25", "", ""},
    {"SetAcquireHysteresis",
     [](TrackClientService &t, QString &) { return t.setAcquireHysteresis(2, 1.5); },
     "channel: 2 hysteresis: 1.5", "", ""},
    {"SetAgcScale", [](TrackClientService &t, QString &) { return t.setAgcScale(1, 20.5); },
     "channel: 1 scale: 20.5", "", ""},
    {"SetAgcZero", [](TrackClientService &t, QString &) { return t.setAgcZero(1, -95.5); },
     "channel: 1 rssi: -95.5", "", ""},
    {"SetNoiseBandwidth",
     [](TrackClientService &t, QString &) { return t.setNoiseBandwidth(2, El, 0.75); },
     "channel: 2 axis: El value: 0.75", "", ""},
    {"SetDampingFactor",
     [](TrackClientService &t, QString &) { return t.setDampingFactor(3, El, 0.707); },
     "channel: 3 axis: El value: 0.707", "", ""},
    {"SetStrobeDelay", [](TrackClientService &t, QString &) { return t.setStrobeDelay(3, 125); },
     "channel: 3 delay: 125", "", ""},
    {"SetSampleDiscard",
     [](TrackClientService &t, QString &) { return t.setSampleDiscard(1, Track::SD_30Percent); },
     "channel: 1 discard: SD_30Percent", "", ""},
    {"SetDynamicBwEnable",
     [](TrackClientService &t, QString &) { return t.setDynamicBnEnable(6, true); },
     "channel: 6 enable: true", "", ""},
    {"SetDynamicBwGain",
     [](TrackClientService &t, QString &) { return t.setDynamicBnGain(1.75); }, "gain: 1.75",
     "", ""},
    {"SetDynamicBwThreshold",
     [](TrackClientService &t, QString &) { return t.setDynamicBnThreshold(0.3); },
     "threshold: 0.3", "", ""},
    {"SetDynamicBwThresholdGain",
     [](TrackClientService &t, QString &) { return t.setDynamicBnThresholdGain(2.5); },
     "gain: 2.5", "", ""},
    {"SetDynamicBwRange",
     [](TrackClientService &t, QString &) { return t.setDynamicBnRange(0.5, 0.75); },
     "bnMax: 0.75 bnMin: 0.5", "", ""},
    {"SetDynamicBwFilter",
     [](TrackClientService &t, QString &) { return t.setDynamicEstimateFc(0.05); },
     "estimateFc: 0.05", "", ""},
    {"SetDynamicBwSmoothing",
     [](TrackClientService &t, QString &) { return t.setDynamicEstimateSmoothing(8); },
     "smoothingFactor: 8", "", ""},
    {"SetMpc", [](TrackClientService &t, QString &) { return t.setMpc(true, 4.5); },
     "enable: true angle: 4.5", "", ""},
    {"SetRateMemory", [](TrackClientService &t, QString &) { return t.setRateMemory(true, 30); },
     "enable: true timeout: 30", "", ""},
    {"SetPositionMemory",
     [](TrackClientService &t, QString &) { return t.setPositionMemory(true); }, "enable: true",
     "", ""},
    {"SetAutoRxSelect",
     [](TrackClientService &t, QString &) { return t.setAutoRxSelect(true, 6.5); },
     "enable: true threshold: 6.5", "", ""},
    {"SetAutoRxEnable",
     [](TrackClientService &t, QString &) { return t.setAutoRxEnable(4, true); },
     "channel: 4 enable: true", "", ""},
    {"SetAutoGainSelect",
     [](TrackClientService &t, QString &) { return t.setAutoGainSelect(true); }, "enable: true",
     "", ""},
    {"SetAmSourceImpedance",
     [](TrackClientService &t, QString &) { return t.setAmSourceImpedance(1, 50); },
     "channel: 1 impedance: 50", "", ""},
    {"SetAmOffsetVoltage",
     [](TrackClientService &t, QString &) { return t.setAmOffsetVoltage(1, -0.25); },
     "channel: 1 offset: -0.25", "", ""},
    {"SetAgcSourceImpedance",
     [](TrackClientService &t, QString &) { return t.setAgcSourceImpedance(2, 75); },
     "channel: 2 impedance: 75", "", ""},
    {"SetAgcOffsetVoltage",
     [](TrackClientService &t, QString &) { return t.setAgcOffsetVoltage(2, 0.125); },
     "channel: 2 offset: 0.125", "", ""},
    {"SetErrorFilterEnable",
     [](TrackClientService &t, QString &) { return t.setErrorFilterEnable(true); },
     "enable: true", "", ""},
    {"SetErrorFilterFrequency",
     [](TrackClientService &t, QString &) { return t.setErrorFilterFrequency(12.5); },
     "frequency: 12.5", "", ""},
    {"SetErrorFilterLength",
     [](TrackClientService &t, QString &) { return t.setErrorFilterLength(16); }, "length: 16",
     "", ""},
    {"SetScmHighPassFilterEnable",
     [](TrackClientService &t, QString &) { return t.setScmHighPassFilterEnable(true); },
     "enable: true", "", ""},
    {"SetLoopUpdateRate",
     [](TrackClientService &t, QString &) { return t.setLoopUpdateRate(200); }, "rate: 200", "",
     ""},
};


} // namespace TrackOps
} // namespace Test
} // namespace Veltrane
