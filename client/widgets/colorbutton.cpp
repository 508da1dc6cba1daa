#include "widgets/colorbutton.h"

#include <QColorDialog>
#include <QPainter>
#include <QPen>
#include <QPixmap>

#include <algorithm>

namespace Veltrane {

namespace {

// Three quarters of the button's side, at most 15 pixels.
int swatchSide(int buttonSide)
{
    return std::clamp(static_cast<int>(buttonSide * 0.75), 0, 15);
}

} // namespace

ColorButton::ColorButton(const QColor &color, QWidget *parent) : QToolButton(parent)
{
    setColor(color);
    connect(this, &QAbstractButton::clicked, this, &ColorButton::showColorDialog);
}

QColor ColorButton::color() const
{
    return m_color;
}

void ColorButton::setColor(const QColor &color)
{
    m_color = color;
    updateSwatch();
    emit colorChanged(color);
}

void ColorButton::showColorDialog()
{
    auto *dialog = new QColorDialog(this);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setModal(true);
    dialog->setOption(QColorDialog::ShowAlphaChannel, true);
    dialog->setCurrentColor(m_color);
    connect(dialog, &QColorDialog::colorSelected, this, &ColorButton::setColor);
    connect(dialog, &QDialog::accepted, dialog, &QObject::deleteLater);
    connect(dialog, &QDialog::rejected, dialog, &QObject::deleteLater);
    dialog->show();
}

// The swatch follows the button's size, so that a button laid out smaller
// than it was built still shows the whole swatch.
void ColorButton::resizeEvent(QResizeEvent *event)
{
    QToolButton::resizeEvent(event);
    updateSwatch();
}

void ColorButton::updateSwatch()
{
    const QSize size(swatchSide(width()), swatchSide(height()));
    QPixmap swatch(size);
    if (!swatch.isNull()) {
        swatch.fill(m_color);
        QPainter painter(&swatch);
        painter.setPen(QPen(Qt::black, 2.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRect(QPoint(0, 0), size));
    }
    setIcon(QIcon(swatch));
}

} // namespace Veltrane
