#pragma once

#include <QColor>
#include <QFont>
#include <QGroupBox>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QStyle>

namespace Veltrane {

// A group box that paints its frame and title once into a pixmap and copies
// that on later paints. The style measures the title and looks its frame
// image up by file on every paint, and a group box around an instrument is
// painted under each of the instrument's many small repaints.
class CachedGroupBox : public QGroupBox
{
public:
    explicit CachedGroupBox(const QString &title, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // What the picture depends on.
    struct Key
    {
        QSize size;
        qreal ratio = 0;
        QStyle::State state;
        QString text;
        QColor textColor;
        qint64 palette = 0;
        QFont font;
        const QStyle *style = nullptr;
        Qt::LayoutDirection direction = Qt::LeftToRight;

        bool operator==(const Key &other) const
        {
            return size == other.size && ratio == other.ratio && state == other.state && text == other.text
                && textColor == other.textColor && palette == other.palette && font == other.font
                && style == other.style && direction == other.direction;
        }
    };

    Key m_key;
    QPixmap m_face;
};

} // namespace Veltrane
