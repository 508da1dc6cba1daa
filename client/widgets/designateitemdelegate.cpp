/*
 * Draws a list row by letting the standard delegate paint it in bold and then writing two angles
 * from the same model row over it, and reports a row size with room for them.
 */
#include "widgets/designateitemdelegate.h"

#include "state/readouttext.h"

#include <QFontMetrics>
#include <QPainter>

namespace Veltrane {

namespace {
const int AzimuthColumn = 1;
const int ElevationColumn = 2;
} // namespace

DesignateItemDelegate::DesignateItemDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

void DesignateItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                  const QModelIndex &index) const
{
    // As read-outs show them: no number for one not known.
    const QString elevation = ReadoutText::number(index.sibling(index.row(), ElevationColumn).data().toDouble(), 3);
    const QString azimuth = ReadoutText::number(index.sibling(index.row(), AzimuthColumn).data().toDouble(), 3);

    QStyleOptionViewItem bold(option);
    bold.font.setWeight(QFont::Bold);
    QStyledItemDelegate::paint(painter, bold, index);

    painter->save();
    // Ten pixels of margin on each side; sizeHint() adds the matching 20 to the font's height.
    const QRect area = option.rect.adjusted(10, 10, -10, -10);
    painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter, elevation);
    painter->drawText(area, Qt::AlignRight | Qt::AlignVCenter, azimuth);
    painter->restore();
}

QSize DesignateItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // A 12-point font sets the row's size, whatever size the view's own font has.
    QFont font = option.font;
    font.setPointSize(12);
    const QFontMetrics metrics(font);
    return QSize(32 * metrics.horizontalAdvance(QLatin1Char('Q')), metrics.height() + 20);
}

} // namespace Veltrane
