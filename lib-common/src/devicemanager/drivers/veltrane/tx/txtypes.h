#pragma once

namespace Veltrane {
namespace Tx {

// The tag of each packet class, sent as an unsigned 16-bit number. Among the
// paired settings the Get tag is the Set tag with bit 0x0080 set, except for
// the two variable-power settings (bit 0x0200).
enum Tag : unsigned short {
    SetModeTag = 0x0010,
    GetModeTag = 0x0090,
    SetDataPolarityTag = 0x0012,
    GetDataPolarityTag = 0x0092,
    SetClockPolarityTag = 0x0013,
    GetClockPolarityTag = 0x0093,
    SetFrequencyTag = 0x0017,
    GetFrequencyTag = 0x0097,
    SetDiffEncodingTag = 0x0019,
    GetDiffEncodingTag = 0x0099,
    SetRandomizerTag = 0x2015,
    GetRandomizerTag = 0x2095,
    SetRfOutputTag = 0x2018,
    GetRfOutputTag = 0x2098,
    SetClockSourceTag = 0x2019,
    GetClockSourceTag = 0x2099,
    SetInternalClockTag = 0x201A,
    GetInternalClockTag = 0x209A,
    SetDataSourceTag = 0x201B,
    GetDataSourceTag = 0x209B,
    SetInternalDataTag = 0x201C,
    GetInternalDataTag = 0x209C,
    SetVariablePowerTag = 0x201D,
    GetVariablePowerTag = 0x221D,
    SetNewVariablePowerTag = 0x201E,
    GetNewVariablePowerTag = 0x221E,
    GetTemperatureTag = 0x009A,
    GetSerialNumberTag = 0x0101,
    GetAvailableModesTag = 0x0102,
    GetSoftwareVersionTag = 0x0107,
    GetFpgaVersionTag = 0x0109,
    GetDiffEncodingAvailableTag = 0x0202,
    GetAvailableBandsTag = 0x0205,
    GetNewVariablePowerAvailableTag = 0x0206,
    GetPowerStatusTag = 0x2108,
    GetVariablePowerAvailableTag = 0x2202,
};

// The modulation mode. Values the transmitter reports outside this list are
// kept as they are.
enum Mode : int {
    ModePcmfm = 1,
    ModeSoqpsk = 2,
    ModeMhcpm = 4,
    ModeBpsk = 8,
    ModeQpsk = 16,
    ModeCarrierOnly = 64,
};

enum Polarity : int {
    PolarityNormal = 0,
    PolarityInverted = 1,
};

enum Source : int {
    SourceExternal = 0,
    SourceInternal = 1,
};

// A switch as the transmitter reports it: on only for 1.
enum Enable : int {
    EnableOff = 0,
    EnableOn = 1,
};

// The internal data pattern.
enum DataPattern : int {
    PatternPn6 = 0,
    PatternPn06 = 1,
    PatternPn11 = 2,
    PatternPn15 = 3,
    PatternPn23 = 4,
    PatternUser = 5,
};

// The bits of the available-modes mask. The first five have the values of the
// same modes in Mode; the carrier bit differs.
enum ModeAvailable : int {
    ModeAvailablePcmfm = 0x0001,
    ModeAvailableSoqpsk = 0x0002,
    ModeAvailableMhcpm = 0x0004,
    ModeAvailableBpsk = 0x0008,
    ModeAvailableQpsk = 0x0010,
    ModeAvailableAqpsk = 0x0020,
    ModeAvailableAuqpsk = 0x0040,
    ModeAvailableOqpsk = 0x0080,
    ModeAvailableUqpsk = 0x0100,
    ModeAvailableDpm = 0x0200,
    ModeAvailableStdn = 0x0400,
    ModeAvailableSqpn = 0x0800,
    ModeAvailableCarrier = 0x8000,
};

// The bits of the available-bands mask.
enum BandAvailable : int {
    BandAvailableL = 0x01,
    BandAvailableU = 0x02,
    BandAvailableS = 0x04,
    BandAvailableC = 0x08,
    BandAvailableP = 0x20,
};

} // namespace Tx
} // namespace Veltrane
