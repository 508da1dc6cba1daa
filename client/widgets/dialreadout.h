#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRegion>
#include <QRectF>
#include <QString>

#include "widgets/numbertext.h"

class QPainter;

namespace Veltrane {

// A labelled value box in a corner of a round instrument (Dial,
// TrackError): the instrument draws the box with its background and the
// label and value on every paint.
class DialReadout : public QObject
{
    Q_OBJECT

public:
    // corner: left or right with top or bottom (Qt::AlignLeft | Qt::AlignTop, ...).
    explicit DialReadout(Qt::Alignment corner, QObject *parent = nullptr);

    Qt::Alignment corner() const { return m_corner; }
    QString label() const { return m_label; }
    QString value() const { return m_value; }
    QColor labelColor() const { return m_labelColor; }
    QColor valueColor() const { return m_valueColor; }
    bool isVisible() const { return m_visible; }
    bool isChanged() const { return m_changed; }
    // The box as last drawn by drawBackground (empty before).
    QRectF boxRect() const { return m_box; }
    // The pixels the box and its texts cover, rims included.
    QRect area() const { return m_box.adjusted(-1, -3, 1, 3).toAlignedRect(); }

public slots:
    void setLabel(const QString &label);
    void setValue(const QString &value);
    void setLabelColor(const QColor &color);
    void setValueColor(const QColor &color);
    void setDialCenter(double x, double y);
    void setDialRadius(double radius);
    void setVisible(bool visible);
    void drawBackground(QPainter &painter);
    void drawValue(QPainter &painter);

private:
    template <class T>
    void assign(T &member, const T &value);

    const QColor m_faceColor{0, 0, 0, 255};
    const QColor m_rimColor{96, 96, 96, 255};
    QString m_label;
    QString m_value;
    Qt::Alignment m_corner;
    QColor m_labelColor;
    QColor m_valueColor;
    int m_valuePixelSize = 1;
    int m_labelPixelSize = 1;
    QFont m_valueFont;
    QFont m_labelFont;
    NumberText m_valueText; // draws the value in m_valueFont
    KeptText m_labelText;   // draws the label in m_labelFont
    double m_x = 0;
    double m_y = 0;
    double m_radius = 0;
    QRectF m_box;
    QRectF m_textArea;
    bool m_changed = false;
    bool m_visible = true;
};

// The areas of the read-outs that changed since they were last drawn.
QRegion changedReadoutAreas(const QList<QPointer<DialReadout>> &readouts);

// Draws the values of the read-outs that region reaches; adds to unfinished
// what a changed read-out still needs beyond region.
void drawReadoutValues(QPainter &painter, const QList<QPointer<DialReadout>> &readouts, const QRegion &region,
                       QRegion *unfinished);

} // namespace Veltrane
