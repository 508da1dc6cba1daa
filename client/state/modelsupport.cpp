/*
 * Turns a byte count into a short text in the largest 1024-based unit it reaches.
 */
#include "state/modelsupport.h"

namespace Veltrane {

QString fileSizeText(qint64 size)
{
    struct Unit
    {
        qint64 bytes;
        const char *text;
    };
    static const Unit units[] = {
        {Q_INT64_C(1) << 40, "%1 TB"},
        {Q_INT64_C(1) << 30, "%1 GB"},
        {Q_INT64_C(1) << 20, "%1 MB"},
        {Q_INT64_C(1) << 10, "%1 KB"},
    };
    // Largest unit first, so the first match wins: 1536 gives "1.5 KB", while 1023 and negative
    // sizes reach the last line as plain bytes.
    for (const Unit &unit : units) {
        if (size >= unit.bytes)
            return QString::fromLatin1(unit.text)
                .arg(QString::number(static_cast<double>(size) / static_cast<double>(unit.bytes),
                                     'f', 1));
    }
    return QStringLiteral("%1 Bytes").arg(size);
}

} // namespace Veltrane
