#pragma once

#include <QColor>
#include <QToolButton>

namespace Veltrane {

// A tool button that shows a colour as a swatch icon and lets the operator
// pick another colour (with alpha) in a colour dialog.
class ColorButton : public QToolButton
{
    Q_OBJECT

public:
    explicit ColorButton(const QColor &color, QWidget *parent = nullptr);

    QColor color() const;

public slots:
    // Stores the colour and shows its swatch; emits colorChanged even when the
    // colour is the same.
    void setColor(const QColor &color);
    // Opens a non-blocking, application-modal colour dialog.
    void showColorDialog();

signals:
    void colorChanged(const QColor &color);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateSwatch();

    QColor m_color;
};

} // namespace Veltrane
