#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QPixmap>
#include <QPointF>
#include <QPointer>
#include <QRegion>
#include <QStaticText>
#include <QString>
#include <QVector>
#include <QWidget>

namespace Veltrane {

class DialNeedle;
class DialReadout;

// The round axis-position instrument: a face with 72 ticks, angle numbers
// every 30 degrees, a label and sub-label, coloured arcs and ticks for the
// travel limits and the multipath-clip zone, needles, the first two needles'
// angles in the centre, corner read-outs and four limit lamps.
//
// Angles are degrees clockwise from 12 o'clock; a value v is drawn at the
// screen angle v + offset. A limit or clip angle that is not known (NaN)
// draws no zone. The face (ticks, numbers, labels, arcs, read-out
// boxes), the hub and the limit lamps are pictures drawn again at the first
// paint after they became stale: after a resize, a change of style, palette
// or font, redraw(true), the setters that say so, and a read-out shown or
// hidden. The plain setters only store, and redraw(true) shows their values.
// Needles, centre values and read-out values are painted between them
// wherever a paint reaches them; redraw(false) repaints only what changed
// since the last paint.
class Dial : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString label READ label WRITE setLabel)
    Q_PROPERTY(QString subLabel READ subLabel WRITE setSubLabel)
    Q_PROPERTY(QColor faceColor READ faceColor WRITE setFaceColor)
    Q_PROPERTY(QColor borderColor READ borderColor WRITE setBorderColor)
    Q_PROPERTY(QColor highlightColor READ highlightColor WRITE setHighlightColor)
    Q_PROPERTY(QColor tickColor READ tickColor WRITE setTickColor)
    Q_PROPERTY(QColor tickLimitColor READ tickLimitColor WRITE setTickLimitColor)
    Q_PROPERTY(QColor textColor READ textColor WRITE setTextColor)
    Q_PROPERTY(double startAngle READ startAngle WRITE setStartAngle)
    Q_PROPERTY(double stopAngle READ stopAngle WRITE setStopAngle)
    Q_PROPERTY(double displayStartAngle READ displayStartAngle WRITE setDisplayStartAngle)
    Q_PROPERTY(double displayStopAngle READ displayStopAngle WRITE setDisplayStopAngle)
    Q_PROPERTY(double offset READ offset WRITE setOffset)
    Q_PROPERTY(bool limitsEnabled READ limitsEnabled WRITE setLimitsEnabled)
    Q_PROPERTY(double minLimit READ minLimit WRITE setMinLimit)
    Q_PROPERTY(double maxLimit READ maxLimit WRITE setMaxLimit)
    Q_PROPERTY(bool swMinLimit READ swMinLimit WRITE setSwMinLimit)
    Q_PROPERTY(bool swMaxLimit READ swMaxLimit WRITE setSwMaxLimit)
    Q_PROPERTY(bool hwMinLimit READ hwMinLimit WRITE setHwMinLimit)
    Q_PROPERTY(bool hwMaxLimit READ hwMaxLimit WRITE setHwMaxLimit)
    Q_PROPERTY(QPixmap swLimitUncheckedImage READ swLimitUncheckedImage WRITE setSwLimitUncheckedImage)
    Q_PROPERTY(QPixmap swLimitCheckedImage READ swLimitCheckedImage WRITE setSwLimitCheckedImage)
    Q_PROPERTY(QPixmap hwLimitUncheckedImage READ hwLimitUncheckedImage WRITE setHwLimitUncheckedImage)
    Q_PROPERTY(QPixmap hwLimitCheckedImage READ hwLimitCheckedImage WRITE setHwLimitCheckedImage)

public:
    explicit Dial(QWidget *parent = nullptr);
    ~Dial() override;

    QString label() const { return m_label; }
    QString subLabel() const { return m_subLabel; }
    QColor faceColor() const { return m_faceColor; }
    QColor borderColor() const { return m_borderColor; }
    QColor highlightColor() const { return m_highlightColor; }
    QColor tickColor() const { return m_tickColor; }
    QColor tickLimitColor() const { return m_tickLimitColor; }
    QColor textColor() const { return m_textColor; }
    double startAngle() const { return m_startAngle; }
    double stopAngle() const { return m_stopAngle; }
    double displayStartAngle() const { return m_displayStartAngle; }
    double displayStopAngle() const { return m_displayStopAngle; }
    double offset() const { return m_offset; }
    bool limitsEnabled() const { return m_limitsEnabled; }
    double minLimit() const { return m_minLimit; }
    double maxLimit() const { return m_maxLimit; }
    bool swMinLimit() const { return m_swMinLimit; }
    bool swMaxLimit() const { return m_swMaxLimit; }
    bool hwMinLimit() const { return m_hwMinLimit; }
    bool hwMaxLimit() const { return m_hwMaxLimit; }
    QPixmap swLimitUncheckedImage() const { return m_swLimitUncheckedImage; }
    QPixmap swLimitCheckedImage() const { return m_swLimitCheckedImage; }
    QPixmap hwLimitUncheckedImage() const { return m_hwLimitUncheckedImage; }
    QPixmap hwLimitCheckedImage() const { return m_hwLimitCheckedImage; }
    bool hasLimitIndicators() const { return m_limitIndicators; }
    bool mpcEnable() const { return m_mpcEnable; }
    bool mpcActive() const { return m_mpcActive; }
    double mpcAngle() const { return m_mpcAngle; }
    QColor mpcColor() const { return m_mpcColor; }

    // Cached face to be rebuilt at the next paint.
    bool isDirty() const { return m_dirty; }
    // The geometry of the last resize: centre and face radius (R <= 0 before).
    QPointF center() const { return m_center; }
    double radius() const { return m_radius; }

    // Appends the needle (also again) and gives it the centre and radius.
    void addNeedle(DialNeedle *needle);
    // Appends the read-out once and gives it the centre and radius.
    void addReadout(DialReadout *readout);
    // Null for an index out of range.
    DialNeedle *needle(int index) const;

public slots:
    // all: rebuild the face and repaint everything; else repaint only where
    // the changed needles were and now are, the centre values whose text
    // changed and the read-outs that changed; nothing when nothing did.
    void redraw(bool all = false);

    void setLabel(const QString &label);
    void setSubLabel(const QString &subLabel);
    void setFaceColor(const QColor &color);
    void setBorderColor(const QColor &color);
    void setHighlightColor(const QColor &color);
    void setTickColor(const QColor &color);
    void setTickLimitColor(const QColor &color);
    void setTextColor(const QColor &color);
    void setStartAngle(double angle);
    void setStopAngle(double angle);
    void setDisplayStartAngle(double angle);
    void setDisplayStopAngle(double angle);
    void setOffset(double offset);
    void setLimitsEnabled(bool enabled);
    void setMinLimit(double limit);
    void setMaxLimit(double limit);

    void setHasLimitIndicators(bool enable);
    void setSwMinLimit(bool enable);
    void setSwMaxLimit(bool enable);
    void setHwMinLimit(bool enable);
    void setHwMaxLimit(bool enable);
    void setMpcEnable(bool enable);
    void setMpcActive(bool active);
    void setMpcAngle(double angle);

    // Stored; not drawn.
    void setSwLimitUncheckedImage(const QPixmap &image);
    void setSwLimitCheckedImage(const QPixmap &image);
    void setHwLimitUncheckedImage(const QPixmap &image);
    void setHwLimitCheckedImage(const QPixmap &image);

protected:
    bool event(QEvent *event) override;

protected slots:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    template <class T>
    void store(T &member, const T &value);
    template <class T>
    void storeAndRepaint(T &member, const T &value);
    void setImage(QPixmap &member, const QPixmap &image);

    bool faceOutdated() const;
    QRegion changedArea(QVector<QRegion> *nowAt = nullptr);
    bool wholeCircle() const;
    bool limitsKnown() const;
    bool drawsClipZone() const;
    void rebuild();
    void drawArcs(QPainter &painter) const;
    void drawTicks(QPainter &painter) const;
    void drawNumbers(QPainter &painter) const;
    void drawHub();
    void drawLamps();
    void layOutCentre();
    QRectF centreNameRect(int index, const QString &name) const;
    void setCentreName(int index, const QString &name);
    QRect centreValueArea(int index) const;
    void drawCentre(QPainter &painter, const QRegion &region);

    QString m_label = QStringLiteral("Label");
    QString m_subLabel = QStringLiteral("m_subLabel");
    QColor m_faceColor{0, 0, 0, 255};
    QColor m_borderColor{96, 96, 96, 255};
    QColor m_highlightColor{64, 64, 64, 128};
    QColor m_tickColor{255, 255, 255, 255};
    QColor m_tickLimitColor{255, 0, 0, 255};
    QColor m_textColor{255, 255, 255, 255};
    QColor m_mpcColor{255, 255, 0, 255};
    double m_startAngle = 0;
    double m_stopAngle = 360;
    double m_displayStartAngle = 0;
    double m_displayStopAngle = 360;
    double m_offset = 0;
    bool m_limitsEnabled = false;
    double m_minLimit = 0;
    double m_maxLimit = 0;
    bool m_swMinLimit = false;
    bool m_swMaxLimit = false;
    bool m_hwMinLimit = false;
    bool m_hwMaxLimit = false;
    QPixmap m_swLimitUncheckedImage;
    QPixmap m_swLimitCheckedImage;
    QPixmap m_hwLimitUncheckedImage;
    QPixmap m_hwLimitCheckedImage;
    bool m_mpcEnable = false;
    bool m_mpcActive = false;
    double m_mpcAngle = 0;
    bool m_limitIndicators = false;

    // Not owned; one deleted by its owner is skipped.
    QList<QPointer<DialReadout>> m_readouts;
    QList<QPointer<DialNeedle>> m_needles;
    // Where each needle was last drawn (empty while hidden).
    QVector<QRegion> m_needleShown;

    QPointF m_center;
    double m_radius = 0;
    // The pictures: the face under the needles, the hub over them and the
    // lamps over everything, placed on whole pixels.
    bool m_dirty = true;
    bool m_polishing = false;
    QPixmap m_face;
    QPixmap m_hub;
    QPoint m_hubAt;
    QPixmap m_lamps;
    QPoint m_lampsAt;

    // The centre values, laid out with the face, and what each showed at
    // the last paint.
    struct CentreValue
    {
        QRectF box;
        QString name;
        QStaticText nameText;
        double nameWidth = 0;
        QRectF nameRect;
        QString value;
        QColor color;
    };
    QFont m_valueFont;
    QFont m_nameFont;
    CentreValue m_centre[2];
};

} // namespace Veltrane
