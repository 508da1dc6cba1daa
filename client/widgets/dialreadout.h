#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRegion>
#include <QRectF>
#include <QStaticText>
#include <QString>

class QPainter;

namespace Veltrane {

// A labelled value box in a corner of a round instrument (Dial,
// TrackError): the instrument draws the box with its face, and the label and
// value over it.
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
    // Label, value or colours changed since they were last drawn.
    bool isChanged() const { return m_changed; }
    // Shown or hidden since the box was last drawn: the face is out of date.
    bool isBoxOutdated() const { return m_boxDrawn != m_visible; }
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
    void layOutLabel();

    const QColor m_faceColor{0, 0, 0, 255};
    const QColor m_rimColor{96, 96, 96, 255};
    QString m_label;
    QString m_value;
    Qt::Alignment m_corner;
    QColor m_labelColor;
    QColor m_valueColor;
    QFont m_valueFont;
    QFont m_labelFont;
    // The label, drawn again at every change of the value, laid out once.
    QStaticText m_labelText;
    double m_labelWidth = 0;
    double m_x = 0;
    double m_y = 0;
    double m_radius = 0;
    QRectF m_box;
    QRectF m_textArea;
    bool m_changed = false;
    bool m_visible = true;
    bool m_boxDrawn = false;
};

// The areas of the shown read-outs that changed since they were last drawn.
QRegion changedReadoutArea(const QList<QPointer<DialReadout>> &readouts);

// Whether a read-out was shown or hidden since the face was drawn.
bool readoutBoxesOutdated(const QList<QPointer<DialReadout>> &readouts);

// Draws the labels and values of the read-outs that region reaches.
void drawReadoutValues(QPainter &painter, const QList<QPointer<DialReadout>> &readouts, const QRegion &region);

} // namespace Veltrane
