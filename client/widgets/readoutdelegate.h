#pragma once

#include <QString>
#include <QStyledItemDelegate>

namespace Veltrane {

// Shows the numbers of a table column as the read-outs show the
// controller's values (ReadoutText): fixed decimals, the unit after a blank
// when one is given, "--.--" for a value not known; never "nan" or "inf".
// Anything but a number shows as the base delegate shows it.
class ReadoutDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    ReadoutDelegate(int decimals, const QString &unit, QObject *parent = nullptr);

    QString displayText(const QVariant &value, const QLocale &locale) const override;

private:
    int m_decimals;
    QString m_unit;
};

} // namespace Veltrane
