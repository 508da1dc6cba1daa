#pragma once

#include "common.pb.h"

#include <QColor>
#include <QList>
#include <QPixmap>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QVector>
#include <QWidget>

class QTimer;

namespace Veltrane {

class DialReadout;

// The two-axis tracking-error instrument: a round face with a cross of
// axes, rings at half and full beamwidth, optional diagonal axes, a dot at
// the current azimuth and elevation error (green while active, red
// otherwise), a trail of earlier errors and corner read-outs.
//
// The face radius R stands for 1.4 beamwidths. Errors past the face are
// drawn at its edge. The face (read-out boxes, rings, axes, labels) is a
// picture drawn again at the first paint after it became stale: after a
// resize, a change of style, palette or font, the setters that say so, a
// read-out shown or hidden, and the active flag while the diagonal axes
// (which take its colour) are shown. The dot, the trail and the read-out
// values are painted over it. The error and state setters only store: the
// owner repaints the meter.
class TrackError : public QWidget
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
    Q_PROPERTY(double beamwidth READ beamwidth WRITE setBeamwidth)
    Q_PROPERTY(double elError READ elError WRITE setElError)
    Q_PROPERTY(double azError READ azError WRITE setAzError)
    Q_PROPERTY(bool showHistory READ showHistory WRITE setShowHistory)
    Q_PROPERTY(int historyLength READ historyLength WRITE setHistoryLength)
    Q_PROPERTY(bool smoothing READ smoothing WRITE setSmoothing)
    Q_PROPERTY(double smoothingAlpha READ smoothingAlpha WRITE setSmoothingAlpha)
    Q_PROPERTY(bool show45DegreeAxis READ show45DegreeAxis WRITE setShow45DegreeAxis)
    Q_PROPERTY(bool rateMem READ rateMem WRITE setRateMem)
    Q_PROPERTY(bool positionMem READ positionMem WRITE setPositionMem)
    Q_PROPERTY(QPixmap uncheckedImage READ uncheckedImage WRITE setUncheckedImage)
    Q_PROPERTY(QPixmap checkedImage READ checkedImage WRITE setCheckedImage)

public:
    // One trail point: the raw errors.
    struct Sample
    {
        double el;
        double az;
    };

    explicit TrackError(QWidget *parent = nullptr);
    ~TrackError() override;

    QString label() const { return m_label; }
    QString subLabel() const { return m_subLabel; }
    QColor faceColor() const { return m_faceColor; }
    QColor borderColor() const { return m_borderColor; }
    QColor highlightColor() const { return m_highlightColor; }
    QColor tickColor() const { return m_tickColor; }
    QColor tickLimitColor() const { return m_tickLimitColor; }
    QColor textColor() const { return m_textColor; }
    double beamwidth() const { return m_beamwidth; }
    double elError() const { return m_elError; }
    double azError() const { return m_azError; }
    bool showHistory() const { return m_showHistory; }
    int historyLength() const { return m_historyLength; }
    bool smoothing() const { return m_smoothing; }
    double smoothingAlpha() const { return m_smoothingAlpha; }
    bool show45DegreeAxis() const { return m_show45DegreeAxis; }
    bool rateMem() const { return m_rateMem; }
    bool positionMem() const { return m_positionMem; }
    QPixmap uncheckedImage() const { return m_uncheckedImage; }
    QPixmap checkedImage() const { return m_checkedImage; }

    bool isActive() const { return m_active; }
    double faceScale() const { return m_faceScale; }
    double scale(Veltrane::Axis axis) const;
    double smoothedAzError() const { return m_smoothedAz; }
    double smoothedElError() const { return m_smoothedEl; }
    QVector<Sample> history() const { return m_history; }
    bool flashPhase() const { return m_flash; }
    bool isDirty() const { return m_dirty; }
    QPointF center() const { return m_center; }
    double radius() const { return m_radius; }

    // Where an error is drawn, relative to the centre (y grows downwards),
    // kept within R - 4 of it.
    QPointF scaledPosition(double az, double el) const;

    // Appends the read-out once and gives it the centre and radius.
    void addReadout(DialReadout *readout);

public slots:
    // Schedules a repaint of what changed since the last paint: the dot where
    // it was and is, the read-outs that changed, everything while a trail is
    // shown or when it stops being shown; nothing when nothing changed.
    void refresh();

    void setLabel(const QString &label);
    void setSubLabel(const QString &subLabel);
    void setFaceColor(const QColor &color);
    void setBorderColor(const QColor &color);
    void setHighlightColor(const QColor &color);
    void setTickColor(const QColor &color);
    void setTickLimitColor(const QColor &color);
    void setTextColor(const QColor &color);
    void setShow45DegreeAxis(bool enable);
    // Stored; not drawn.
    void setRateMem(bool enable);
    void setPositionMem(bool enable);
    // Degrees. Without one above 0 (NaN: not known; 0: the channel has
    // none) no ring and no ring label is drawn, and errors keep the face
    // scale of the last beamwidth there was.
    void setBeamwidth(double bw);
    // Axis Az or El; others are ignored.
    void setScale(Veltrane::Axis axis, double scale);
    void setAzError(double error);
    void setElError(double error);
    void setActive(bool active);
    void setShowHistory(bool enable);
    // A negative length counts as 0.
    void setHistoryLength(int length);
    void setSmoothing(bool enable);
    void setSmoothingAlpha(double alpha);
    // Stored; not drawn.
    void setCheckedImage(const QPixmap &image);
    void setUncheckedImage(const QPixmap &image);

protected:
    bool event(QEvent *event) override;

protected slots:
    void toggleFlash();
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    template <class T>
    void storeAndRebuild(T &member, const T &value);
    void restartSmoothing();
    bool faceOutdated() const;
    bool drawsTrail() const;
    // The beamwidth rings and their labels: only for a beamwidth above 0.
    bool hasRings() const;
    QRegion changedArea() const;
    void rebuild();
    QPointF currentDot() const;
    void drawRingLabel(QPainter &painter, const QString &text, const QString &sample,
                       double ringRadius) const;

    QString m_label;
    QString m_subLabel;
    QColor m_faceColor{0, 0, 0, 255};
    QColor m_borderColor{96, 96, 96, 255};
    QColor m_highlightColor{64, 64, 64, 128};
    QColor m_tickColor{255, 255, 255, 255};
    QColor m_tickLimitColor{255, 0, 0, 255};
    QColor m_textColor{255, 255, 255, 255};
    double m_beamwidth = 1.0;
    double m_faceScale = 1.4;
    double m_scales[2] = {1.0, 1.0};
    double m_elError = 0;
    double m_azError = 0;
    double m_smoothedEl = 0;
    double m_smoothedAz = 0;
    bool m_showHistory = false;
    int m_historyLength = 100;
    bool m_smoothing = false;
    double m_smoothingAlpha = 1.0;
    bool m_show45DegreeAxis = false;
    bool m_rateMem = false;
    bool m_positionMem = false;
    QPixmap m_uncheckedImage;
    QPixmap m_checkedImage;
    bool m_active = false;
    QVector<Sample> m_history;

    QList<QPointer<DialReadout>> m_readouts; // not owned
    bool m_flash = false;
    QTimer *m_flashTimer = nullptr;
    QPointF m_center;
    double m_radius = 0;
    bool m_dirty = true;
    bool m_polishing = false;
    QPixmap m_face;

    // The dot and the trail as last painted.
    QPointF m_dot;
    bool m_dotActive = false;
    bool m_painted = false;
    bool m_trailDrawn = false;
};

} // namespace Veltrane
