#pragma once

#include "commonglobal.h"
#include "devicemanager/fieldbuffer.h"
#include "devicemanager/ipacketstream.h"

#include <QtGlobal>

namespace Veltrane {
namespace Common {

// The base of a positional field stream over one FieldBuffer. It keeps the
// buffer (copies and moves carry it) and refuses every field operation; a
// protocol's stream overrides the operations its protocol carries.
//
// A refused operation first calls `refuse()` with its own name, which the
// stream defines in its own source file. When that returns, the read answers
// false (an array read with a count of 0) and the write appends nothing.
class VELTRANE_COMMON_EXPORT FieldStream : public IPacketStream
{
public:
    ~FieldStream() override;

    void clear() override;
    QByteArray toStream() const override;
    void fromStream(QByteArray bytes) override;
    void append(QByteArray bytes) override;

    bool beginArrayRead(const QString &name, int &count) override;
    bool endArrayRead(const QString &name) override;
    bool beginObjectRead(const QString &name) override;
    bool endObjectRead(const QString &name) override;

    bool read(const QString &name, char *data, int length) override;
    bool read(const QString &name, double &value) override;
    bool read(const QString &name, float &value) override;
    bool read(const QString &name, qint64 &value) override;
    bool read(const QString &name, int &value) override;
    bool read(const QString &name, short &value) override;
    bool read(const QString &name, signed char &value) override;
    bool read(const QString &name, quint64 &value) override;
    bool read(const QString &name, unsigned int &value) override;
    bool read(const QString &name, unsigned short &value) override;
    bool read(const QString &name, unsigned char &value) override;

    void beginArrayWrite(const QString &name, int count) override;
    void endArrayWrite(const QString &name) override;
    void beginObjectWrite(const QString &name) override;
    void endObjectWrite(const QString &name) override;

    void write(const QString &name, const char *data, int length) override;
    void write(const QString &name, const double &value) override;
    void write(const QString &name, const float &value) override;
    void write(const QString &name, const qint64 &value) override;
    void write(const QString &name, const int &value) override;
    void write(const QString &name, const short &value) override;
    void write(const QString &name, const signed char &value) override;
    void write(const QString &name, const quint64 &value) override;
    void write(const QString &name, const unsigned int &value) override;
    void write(const QString &name, const unsigned short &value) override;
    void write(const QString &name, const unsigned char &value) override;

protected:
    FieldStream();
    FieldStream(const FieldStream &other);
    FieldStream(FieldStream &&other) noexcept;
    FieldStream &operator=(const FieldStream &other);
    FieldStream &operator=(FieldStream &&other) noexcept;

    FieldBuffer &buffer() { return m_buffer; }
    const FieldBuffer &buffer() const { return m_buffer; }

private:
    // Reports an operation the protocol does not carry: a programming error.
    // `operation` names it, as "read(int)" or "beginArrayRead".
    virtual void refuse(const char *operation) const = 0;
    // Refuses a read: false, unless the refusal ends the process.
    bool refused(const char *operation) const;

    FieldBuffer m_buffer;
};

// A refusal that ends the process in every build, naming the source file and
// line it stands on, and the operation refused.
#define VELTRANE_UNSUPPORTED_FUNCTION(operation)                                                   \
    qt_assert_x("Unsupported Function",                                                            \
                QByteArray(__FILE__ "[" QT_STRINGIFY(__LINE__) "]: ")                              \
                    .append(operation)                                                             \
                    .constData(),                                                                  \
                __FILE__, __LINE__)

} // namespace Common
} // namespace Veltrane
