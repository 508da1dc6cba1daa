#pragma once

#include "commonglobal.h"
#include "devicemanager/drivers/veltrane/tx/txpacket.h"

namespace Veltrane {
namespace Tx {

// The transmitter's read-only values: temperature, identity, versions, power
// status and capabilities. Sent, each class is the fixed query; received, it
// reads the reply that follows the length byte.

// Temperature: decimal text.
class VELTRANE_COMMON_EXPORT GetTemperaturePacket
    : public GetPacket<GetTemperatureTag, GetTemperaturePacket>
{
public:
    double temperature() const { return m_temperature; }

    QString name() override;
    QString dump() override;
    int readData(Common::IPacketStream *stream) override;

private:
    double m_temperature = 0.0;
};

// Serial number: text, kept as received.
class VELTRANE_COMMON_EXPORT GetSerialNumberPacket
    : public GetPacket<GetSerialNumberTag, GetSerialNumberPacket>
{
public:
    QString serialNumber() const { return m_serialNumber; }

    QString name() override;
    QString dump() override;
    int readData(Common::IPacketStream *stream) override;

private:
    QString m_serialNumber;
};

// The modes offered: a 16-bit mask of ModeAvailable bits.
class VELTRANE_COMMON_EXPORT GetAvailableModesPacket
    : public GetPacket<GetAvailableModesTag, GetAvailableModesPacket>
{
public:
    // True when `mode` and the mask have a bit in common.
    bool supportsMode(ModeAvailable mode) const;

    QString name() override;
    QString dump() override;
    int readData(Common::IPacketStream *stream) override;

private:
    unsigned short m_modes = 0;
};

// Software version: text, without its "firmware version: " prefix (in any
// case).
class VELTRANE_COMMON_EXPORT GetSoftwareVersionPacket
    : public GetPacket<GetSoftwareVersionTag, GetSoftwareVersionPacket>
{
public:
    QString version() const { return m_version; }

    QString name() override;
    QString dump() override;
    int readData(Common::IPacketStream *stream) override;

private:
    QString m_version;
};

// FPGA version: text, kept as received.
class VELTRANE_COMMON_EXPORT GetFpgaVersionPacket
    : public GetPacket<GetFpgaVersionTag, GetFpgaVersionPacket>
{
public:
    QString version() const { return m_version; }

    QString name() override;
    QString dump() override;
    int readData(Common::IPacketStream *stream) override;

private:
    QString m_version;
};

// Whether a feature is offered: one byte, 0 for not available. Base is the
// class's GetPacket.
template <class Base>
class AvailabilityPacket : public Base
{
public:
    bool available() const { return m_available; }

    int readData(Common::IPacketStream *stream) override
    {
        return readByteValue(stream, fieldName(), m_available) ? 0 : -1;
    }

    QString dump() override
    {
        return this->dumpTitle()
               + (m_available ? QStringLiteral("Available\r\n")
                              : QStringLiteral("Not Available\r\n"));
    }

protected:
    virtual QString fieldName() const { return QStringLiteral("value"); }

private:
    bool m_available = false;
};

class VELTRANE_COMMON_EXPORT GetDiffEncodingAvailablePacket
    : public AvailabilityPacket<
          GetPacket<GetDiffEncodingAvailableTag, GetDiffEncodingAvailablePacket>>
{
public:
    QString name() override;

protected:
    QString fieldName() const override;
};

// The bands offered: an 8-bit mask of BandAvailable bits.
class VELTRANE_COMMON_EXPORT GetAvailableBandsPacket
    : public GetPacket<GetAvailableBandsTag, GetAvailableBandsPacket>
{
public:
    // True when the low byte of `band` and the mask have a bit in common.
    bool supportsBand(BandAvailable band) const;

    QString name() override;
    QString dump() override;
    int readData(Common::IPacketStream *stream) override;

private:
    unsigned char m_bands = 0;
};

class VELTRANE_COMMON_EXPORT GetNewVariablePowerAvailablePacket
    : public AvailabilityPacket<
          GetPacket<GetNewVariablePowerAvailableTag, GetNewVariablePowerAvailablePacket>>
{
public:
    QString name() override;

protected:
    QString dumpTitle() override;
};

// Forward and reflected power and temperature, from a five-byte block: each
// power a signed whole part and a byte of decimal digits ("30" and "25" give
// 30.25), the temperature a signed whole number. A block of another length is
// accepted and changes nothing.
class VELTRANE_COMMON_EXPORT GetPowerStatusPacket
    : public GetPacket<GetPowerStatusTag, GetPowerStatusPacket>
{
public:
    double forwardPower() const { return m_forwardPower; }
    double reflectedPower() const { return m_reflectedPower; }
    double temperature() const { return m_temperature; }

    QString name() override;
    QString dump() override;
    int readData(Common::IPacketStream *stream) override;

private:
    double m_forwardPower = 0.0;
    double m_reflectedPower = 0.0;
    double m_temperature = 0.0;
};

class VELTRANE_COMMON_EXPORT GetVariablePowerAvailablePacket
    : public AvailabilityPacket<
          GetPacket<GetVariablePowerAvailableTag, GetVariablePowerAvailablePacket>>
{
public:
    QString name() override;

protected:
    QString dumpTitle() override;
};

} // namespace Tx
} // namespace Veltrane
