#include "widgets/readoutdelegate.h"

#include "state/readouttext.h"

#include <QVariant>

namespace Veltrane {

ReadoutDelegate::ReadoutDelegate(int decimals, const QString &unit, QObject *parent)
    : QStyledItemDelegate(parent), m_decimals(decimals), m_unit(unit)
{
}

QString ReadoutDelegate::displayText(const QVariant &value, const QLocale &locale) const
{
    switch (static_cast<QMetaType::Type>(value.userType())) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return m_unit.isEmpty() ? ReadoutText::number(value.toDouble(), m_decimals)
                                : ReadoutText::number(value.toDouble(), m_decimals, m_unit);
    default:
        return QStyledItemDelegate::displayText(value, locale);
    }
}

} // namespace Veltrane
