#pragma once

#include <QColor>
#include <QObject>
#include <QPainterPath>
#include <QPolygonF>
#include <QRectF>
#include <QString>

class QPainter;

namespace Veltrane {

// A needle of a Dial: a slim wedge from the dial's centre towards the screen
// angle angle + offset (degrees clockwise from 12 o'clock), 0.9 of its length
// long. The dial gives it centre, length and offset; its owner sets the angle.
class DialNeedle : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QColor color READ color WRITE setColor)

public:
    explicit DialNeedle(QObject *parent = nullptr);

    QString name() const { return m_name; }
    QColor color() const { return m_color; }
    double angle() const { return m_angle; }
    double offset() const { return m_offset; }
    double length() const { return m_length; }
    QPointF center() const { return QPointF(m_x, m_y); }
    bool isVisible() const { return m_visible; }
    // Whether the angle is one that was read: the dial's centre shows no
    // number for a needle whose angle is not known.
    bool isKnown() const { return m_known; }
    // Set by every setter that changes a value, cleared when the needle is
    // drawn.
    bool isChanged() const { return m_changed; }

    // The outline for the values as they are now (its corners: the base's
    // two, then the tip's), and the bounding rectangle of the outline last
    // drawn (empty before the first draw or while hidden).
    QPolygonF polygon() const;
    QPainterPath outline() const;
    QRectF boundingRect() const { return m_drawnRect; }
    // The outline last drawn (empty before the first draw or while hidden).
    QPainterPath drawnOutline() const { return m_drawnRect.isEmpty() ? QPainterPath() : m_outline; }

public slots:
    void draw(QPainter &painter);
    void setName(const QString &name);
    void setColor(const QColor &color);
    void setCenter(double x, double y);
    void setLength(double length);
    void setOffset(double offset);
    void setAngle(double angle);
    void setVisible(bool visible);
    void setKnown(bool known);

private:
    template <class T>
    void assign(T &member, const T &value);

    QString m_name;
    QColor m_color{0, 0, 0, 255};
    double m_x = 0;
    double m_y = 0;
    double m_length = 0;
    double m_offset = 0;
    double m_angle = 0;
    QPainterPath m_outline;
    QRectF m_drawnRect;
    bool m_changed = false;
    bool m_visible = true;
    bool m_known = true;
};

} // namespace Veltrane
