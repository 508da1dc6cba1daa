#pragma once

#include <QGroupBox>
#include <QPixmap>
#include <QString>
#include <QStyleOptionGroupBox>

namespace Veltrane {

// A group box that paints its frame and title once into a picture and
// copies that on later paints. The style measures the title and looks its
// frame image up by file on every paint, and a group box around an
// instrument is painted under each of the instrument's many small repaints.
//
// The picture is what the style draws for the group box's style option
// and the style's rules: it is drawn again when the option differs from the
// one it was drawn for, and after the events that change the rules (a new
// style or style sheet, a dynamic property its rules may select on).
class CachedGroupBox : public QGroupBox
{
public:
    explicit CachedGroupBox(const QString &title, QWidget *parent = nullptr);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_face;
    QStyleOptionGroupBox m_drawnFor;
};

} // namespace Veltrane
