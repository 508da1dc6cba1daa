#pragma once

#include "commonglobal.h"
#include "nmea/nmeafields.h"
#include "nmea/nmeatypes.h"

#include <QMetaType>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

namespace Veltrane {
namespace Nmea {

// One received sentence.
class VELTRANE_COMMON_EXPORT INmeaSentence
{
public:
    INmeaSentence();
    virtual ~INmeaSentence();

    // A new sentence of the same class in its initial state: nothing is copied.
    virtual INmeaSentence *clone() const = 0;
    // Time of receipt, milliseconds since the epoch.
    virtual qint64 receiveTime() const = 0;
    virtual void setReceiveTime(qint64 time) = 0;
    // The raw text as received, from the "$" to the line feed.
    virtual QString sentence() const = 0;
    virtual void setSentence(QString sentence) = 0;
    // The sentence identifier, such as "RMC".
    virtual QString id() const = 0;
    virtual void setId(QString id) = 0;
    // The two-letter talker, such as "GP".
    virtual QString talker() const = 0;
    // Also sets the talker id from the text.
    virtual void setTalker(QString talker) = 0;
    virtual NmeaTalkerId talkerId() const = 0;
    virtual NmeaStatus status() const = 0;
    virtual void setStatus(NmeaStatus status) = 0;
    // Fills the data from the sentence's data fields (the address removed), in
    // ascending field position, stopping at the first that fails or is
    // missing; true when every field it reads converted.
    virtual bool read(QStringList &fields) = 0;

protected:
    INmeaSentence(const INmeaSentence &) = default;
    INmeaSentence &operator=(const INmeaSentence &) = default;
};

// A delivered sentence, shared by its listeners. Cast it to its class by its
// id (sentence.dynamicCast<const NmeaRmcSentence>()) to read its data.
using NmeaSentencePointer = QSharedPointer<const INmeaSentence>;

// Everything but read() for one data structure; Derived is the sentence class.
// Every member starts zeroed or empty.
template <class Data, class Derived>
class NmeaSentence : public INmeaSentence
{
public:
    NmeaSentence() = default;
    // Copies every member.
    NmeaSentence(const NmeaSentence &other) = default;
    // Copies the data only: receive time, text, status, id and talker stay.
    NmeaSentence &operator=(const NmeaSentence &other)
    {
        m_data = other.m_data;
        return *this;
    }
    NmeaSentence &operator=(const Data &data)
    {
        m_data = data;
        return *this;
    }

    INmeaSentence *clone() const override { return new Derived; }
    qint64 receiveTime() const override { return m_receiveTime; }
    void setReceiveTime(qint64 time) override { m_receiveTime = time; }
    QString sentence() const override { return m_sentence; }
    void setSentence(QString sentence) override { m_sentence = std::move(sentence); }
    QString id() const override { return m_id; }
    void setId(QString id) override { m_id = std::move(id); }
    QString talker() const override { return m_talker; }
    void setTalker(QString talker) override
    {
        m_talkerId = nmeaGetTalkerId(talker);
        m_talker = std::move(talker);
    }
    NmeaTalkerId talkerId() const override { return m_talkerId; }
    NmeaStatus status() const override { return m_status; }
    void setStatus(NmeaStatus status) override { m_status = status; }

    virtual const Data *data() const { return &m_data; }
    Data *data() { return &m_data; }
    Data *operator->() { return &m_data; }
    const Data *operator->() const { return &m_data; }
    operator Data() const { return m_data; }

private:
    qint64 m_receiveTime = 0;
    QString m_sentence;
    NmeaStatus m_status = NmeaStatusValid;
    QString m_id;
    QString m_talker;
    NmeaTalkerId m_talkerId = NmeaTalkerUnknown;
    Data m_data{};
};

// Geographic position: latitude, longitude, time, status.
class VELTRANE_COMMON_EXPORT NmeaGllSentence : public NmeaSentence<NmeaGpsGll, NmeaGllSentence>
{
public:
    using NmeaSentence::operator=;
    bool read(QStringList &fields) override;
};

// Satellites used and dilution of precision.
class VELTRANE_COMMON_EXPORT NmeaGsaSentence : public NmeaSentence<NmeaGpsGsa, NmeaGsaSentence>
{
public:
    using NmeaSentence::operator=;
    bool read(QStringList &fields) override;
};

// Satellites in view: up to four per sentence.
class VELTRANE_COMMON_EXPORT NmeaGsvSentence : public NmeaSentence<NmeaGpsGsv, NmeaGsvSentence>
{
public:
    using NmeaSentence::operator=;
    bool read(QStringList &fields) override;
};

// Heading with deviation and variation.
class VELTRANE_COMMON_EXPORT NmeaHdgSentence : public NmeaSentence<NmeaGpsHdg, NmeaHdgSentence>
{
public:
    using NmeaSentence::operator=;
    bool read(QStringList &fields) override;
};

// True heading.
class VELTRANE_COMMON_EXPORT NmeaHdtSentence : public NmeaSentence<NmeaGpsHdt, NmeaHdtSentence>
{
public:
    using NmeaSentence::operator=;
    bool read(QStringList &fields) override;
};

// Recommended minimum data.
class VELTRANE_COMMON_EXPORT NmeaRmcSentence : public NmeaSentence<NmeaGpsRmc, NmeaRmcSentence>
{
public:
    using NmeaSentence::operator=;
    bool read(QStringList &fields) override;
};

// Date and time.
class VELTRANE_COMMON_EXPORT NmeaZdaSentence : public NmeaSentence<NmeaGpsZda, NmeaZdaSentence>
{
public:
    using NmeaSentence::operator=;
    bool read(QStringList &fields) override;
};

} // namespace Nmea
} // namespace Veltrane

Q_DECLARE_METATYPE(Veltrane::Nmea::NmeaSentencePointer)
