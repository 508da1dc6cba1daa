#pragma once

#include "widgets/numbertext.h"

#include <QLabel>

namespace Veltrane {

// A label for a number that changes all the time: a plain-text number is
// drawn from the font's kept digit glyphs, as the label itself would draw
// it, instead of being laid out and shaped again at each new value.
// Anything else is drawn by QLabel.
class NumberLabel : public QLabel
{
public:
    explicit NumberLabel(const QString &text, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool drawsPlainText() const;
    const QFont &pixelFont();

    NumberText m_number;
    // The label's font and screen resolution, and the font in pixels for them.
    QFont m_font;
    int m_dpi = 0;
    QFont m_pixelFont;
};

} // namespace Veltrane
