/*
 * Prints Qt strings, sizes, rectangles and colours as text in failed comparisons; GoogleTest finds
 * the overloads by argument-dependent lookup, which is why they share the Qt types' global
 * namespace.
 */
#pragma once

// Readable GoogleTest output for the Qt values these tests compare.
#include <QColor>
#include <QRect>
#include <QSize>
#include <QString>

#include <ostream>

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QSize &size, std::ostream *out)
{
    *out << size.width() << "x" << size.height();
}

inline void PrintTo(const QRect &rect, std::ostream *out)
{
    *out << rect.x() << "," << rect.y() << " " << rect.width() << "x" << rect.height();
}

// Alpha comes first: opaque red prints as #ffff0000.
inline void PrintTo(const QColor &color, std::ostream *out)
{
    *out << color.name(QColor::HexArgb).toStdString();
}
