/*
 * Turns signal emissions into lines of text that a test can compare as one list. watch() connects
 * a lambda that formats the arguments with text() and appends the entry to m_entries. watched()
 * can be held against declaredSignalCount() to find a signal that was left out.
 */
#pragma once

#include <QMetaMethod>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <type_traits>

namespace Veltrane {
namespace Test {

// Records the signals it watches, in emission order, as "name(arg,arg)".
class SignalRecorder
{
public:
    template <typename Obj, typename... Args>
    void watch(Obj *object, void (Obj::*signal)(Args...), const char *name)
    {
        // The watched object is also the context, so the connection ends with it; the lambda holds
        // this and name as bare pointers, and both must stay valid until then.
        QObject::connect(object, signal, object, [this, name](Args... args) {
            const QStringList parts{text(args)...};
            m_entries << QStringLiteral("%1(%2)").arg(QLatin1String(name), parts.join(QLatin1Char(',')));
        });
        ++m_watched;
    }

    const QStringList &entries() const { return m_entries; }
    void clear() { m_entries.clear(); }
    int watched() const { return m_watched; }

    // Entries whose signal name is one of names, in order.
    QStringList only(const QStringList &names) const
    {
        QStringList result;
        for (const QString &entry : m_entries) {
            if (names.contains(entry.section(QLatin1Char('('), 0, 0)))
                result << entry;
        }
        return result;
    }

    template <typename T>
    static QString text(const T &value)
    {
        // bool comes first because it is arithmetic too. The last branch needs a range of numbers:
        // {1, 3} gives "[1 3]" and an empty one "[]".
        if constexpr (std::is_same_v<T, bool>)
            return value ? QStringLiteral("true") : QStringLiteral("false");
        else if constexpr (std::is_enum_v<T>)
            return QString::number(static_cast<int>(value));
        else if constexpr (std::is_arithmetic_v<T>)
            return QString::number(value);
        else if constexpr (std::is_same_v<T, QString>)
            return value;
        else {
            QStringList items;
            for (const auto &item : value)
                items << QString::number(item);
            return QLatin1Char('[') + items.join(QLatin1Char(' ')) + QLatin1Char(']');
        }
    }

private:
    QStringList m_entries;
    int m_watched = 0;
};

// Number of signals the class itself declares (not its bases).
inline int declaredSignalCount(const QMetaObject &meta)
{
    int count = 0;
    // Starting at methodOffset() skips the inherited methods.
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        if (meta.method(i).methodType() == QMetaMethod::Signal)
            ++count;
    }
    return count;
}

} // namespace Test
} // namespace Veltrane
