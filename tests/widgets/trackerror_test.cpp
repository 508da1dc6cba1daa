#include "pixels.h"
#include "qtprinters.h"

#include "widgets/dialreadout.h"
#include "widgets/trackerror.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QRegion>
#include <QSignalSpy>

#include <cmath>
#include <functional>
#include <limits>

using namespace Veltrane;
using namespace Veltrane::Test;

namespace {

// A 210 x 210 meter: centre (105, 105), R = 100.
const QPointF Centre(105, 105);

// Paints the meter once (a paint records a trail point while active).
void paintOnce(TrackError &meter)
{
    meter.grab();
}

using RecordingTrackError = PaintRecording<TrackError>;

} // namespace

TEST(TrackError, DefaultsAndConstruction)
{
    TrackError meter;
    EXPECT_EQ(meter.beamwidth(), 1.0);
    EXPECT_DOUBLE_EQ(meter.faceScale(), 1.4);
    EXPECT_EQ(meter.scale(Az), 1.0);
    EXPECT_EQ(meter.scale(El), 1.0);
    EXPECT_EQ(meter.historyLength(), 100);
    EXPECT_EQ(meter.smoothingAlpha(), 1.0);
    EXPECT_FALSE(meter.showHistory());
    EXPECT_EQ(meter.label(), QString());
    EXPECT_EQ(meter.minimumSize(), QSize(200, 200));
    EXPECT_EQ(meter.sizePolicy().horizontalPolicy(), QSizePolicy::MinimumExpanding);
    EXPECT_TRUE(meter.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_TRUE(meter.isDirty());

    // The flash phase turns every 300 ms and changes nothing on the face.
    showAt(meter, 210, 210);
    const QImage before = picture(meter);
    const bool phase = meter.flashPhase();
    ASSERT_TRUE(QTest::qWaitFor([&] { return meter.flashPhase() != phase; }, 5000));
    meter.setRateMem(true);
    meter.setPositionMem(true);
    EXPECT_EQ(picture(meter), before);
}

// A beamwidth not known (NaN), or none (0, or below), draws no ring and no
// ring label, and errors keep the face scale of the last one there was.
TEST(TrackError, WithoutABeamwidthNoRingsNorLabels)
{
    auto ringAt = [](const QImage &image, double d) {
        return anyNear(image, polarPoint(Centre, d, 45), 1,
                       [](const QColor &c) { return c.red() > 60 && c.green() > 60 && c.blue() > 60; });
    };
    // Lit pixels where a ring label of a 6-degree beamwidth stands.
    auto labelPixels = [](const QImage &image) {
        int lit = 0;
        for (const double ring : {100 / 2.8, 100 / 1.4})
            lit += litCount(litMask(image, QRect((Centre + QPointF(ring + 4, 0)).toPoint() + QPoint(0, 2), QSize(24, 9)), 100));
        return lit;
    };
    TrackError meter;
    meter.setBeamwidth(6);
    showAt(meter, 210, 210);
    QImage image = picture(meter);
    EXPECT_TRUE(ringAt(image, 100 / 2.8));
    EXPECT_TRUE(ringAt(image, 100 / 1.4));
    EXPECT_GT(labelPixels(image), 5);

    for (const double none : {std::numeric_limits<double>::quiet_NaN(), 0.0, -2.0}) {
        SCOPED_TRACE(none);
        meter.setBeamwidth(none);
        EXPECT_TRUE(meter.isDirty());
        EXPECT_DOUBLE_EQ(meter.faceScale(), 8.4);
        EXPECT_EQ(meter.scaledPosition(4.2, 0), QPointF(50, 0));
        image = picture(meter);
        EXPECT_FALSE(ringAt(image, 100 / 2.8));
        EXPECT_FALSE(ringAt(image, 100 / 1.4));
        EXPECT_EQ(labelPixels(image), 0);
        // The same again changes nothing.
        meter.setBeamwidth(none);
        EXPECT_FALSE(meter.isDirty());

        meter.setBeamwidth(6);
        image = picture(meter);
        EXPECT_TRUE(ringAt(image, 100 / 1.4));
        EXPECT_GT(labelPixels(image), 5);
    }
}

TEST(TrackError, RingsAndTheirLabelsScaleWithTheFace)
{
    TrackError meter;
    meter.setBeamwidth(6);
    showAt(meter, 210, 210);
    const QImage image = picture(meter);
    // Rings at 100 / 2.8 = 35.7 and 100 / 1.4 = 71.4, probed at 45 degrees
    // (off the axes), in the tick colour at alpha 100.
    auto ring = [](const QColor &c) { return c.red() > 60 && c.green() > 60 && c.blue() > 60; };
    for (double d : {100 / 2.8, 100 / 1.4})
        EXPECT_TRUE(anyNear(image, polarPoint(Centre, d, 45), 1, ring)) << d;
    for (double d : {20.0, 52.0, 88.0})
        EXPECT_FALSE(anyNear(image, polarPoint(Centre, d, 45), 1, ring)) << d;

    // "∠3.0" 4 pixels outside the inner ring, "Ø6.0" outside the outer one,
    // their boxes' tops on the horizontal axis (white at alpha 150).
    const QFont font = [] {
        QFont f = QApplication::font();
        f.setPixelSize(9);
        return f;
    }();
    const QFontMetricsF metrics(font);
    struct Label
    {
        QString text;
        double ring;
    };
    for (const Label &l : {Label{QStringLiteral("∠3.0"), 100 / 2.8}, Label{QStringLiteral("Ø6.0"), 100 / 1.4}}) {
        SCOPED_TRACE(l.text.toStdString());
        const QPointF topLeft = Centre + QPointF(l.ring + 4, 0);
        const QRect area(topLeft.toPoint() + QPoint(0, 2), QSize(int(metrics.horizontalAdvance(l.text)), 9));
        const TextMatch match = compareText(image, area, font, topLeft + QPointF(0, metrics.ascent()), l.text,
                                              QColor(255, 255, 255, 150));
        EXPECT_GT(match.lit, 5);
        EXPECT_LT(match.mismatch, 0.15);
    }
}

TEST(TrackError, ErrorsAreScaledAndKeptOnTheFace)
{
    TrackError meter;
    meter.setBeamwidth(6);
    showAt(meter, 210, 210);
    EXPECT_EQ(meter.scaledPosition(4.2, 0), QPointF(50, 0));
    EXPECT_EQ(meter.scaledPosition(0, 4.2), QPointF(0, -50));

    meter.setAzError(4.2);
    QImage image = picture(meter);
    EXPECT_TRUE(isRed(image.pixelColor(QPoint(155, 105)))); // inactive: red
    meter.setActive(true);
    image = picture(meter);
    EXPECT_TRUE(isGreen(image.pixelColor(QPoint(155, 105))));

    // 100 beamwidths off lands at R - 4 in the same direction.
    meter.setAzError(-600);
    meter.setElError(600);
    const QPointF edge = meter.scaledPosition(-600, 600);
    EXPECT_NEAR(std::hypot(edge.x(), edge.y()), 96, 1e-9);
    EXPECT_NEAR(edge.x(), -96 * std::sqrt(0.5), 1e-9);
    EXPECT_NEAR(edge.y(), -96 * std::sqrt(0.5), 1e-9);
    image = picture(meter);
    EXPECT_TRUE(isGreen(image.pixelColor((Centre + edge).toPoint())));

    // The axis scales stretch each axis; other axes are ignored.
    meter.setScale(Az, 2);
    meter.setScale(El, 0.5);
    meter.setScale(AllAxes, 9);
    EXPECT_EQ(meter.scale(Az), 2.0);
    EXPECT_EQ(meter.scale(El), 0.5);
    EXPECT_EQ(meter.scaledPosition(2.1, 4.2), QPointF(50, -25));
}

TEST(TrackError, ZeroOfEitherSignIsStoredAsPlusZero)
{
    TrackError meter;
    meter.setAzError(-0.0);
    meter.setElError(-0.0);
    EXPECT_FALSE(std::signbit(meter.azError()));
    EXPECT_FALSE(std::signbit(meter.elError()));
}

TEST(TrackError, SmoothingWeighsTheNewestSample)
{
    TrackError meter;
    meter.setSmoothing(true);
    meter.setSmoothingAlpha(0.5);
    std::vector<double> smoothed;
    for (double sample : {0.0, 2.0, 2.0}) {
        meter.setAzError(sample);
        meter.setElError(-sample);
        smoothed.push_back(meter.smoothedAzError());
        EXPECT_EQ(meter.smoothedElError(), -meter.smoothedAzError());
    }
    EXPECT_EQ(smoothed, (std::vector<double>{0, 1, 1.5}));

    // A new alpha starts again from the raw errors.
    meter.setSmoothingAlpha(0.25);
    EXPECT_EQ(meter.smoothedAzError(), 2.0);
    meter.setAzError(6);
    EXPECT_EQ(meter.smoothedAzError(), 3.0);

    // The dot follows the smoothed error.
    meter.setBeamwidth(6);
    meter.setAzError(6); // smoothed 3.75
    meter.setElError(0);
    meter.setSmoothing(false);
    meter.setSmoothing(true); // restart: both at the raw errors
    meter.setAzError(0);      // smoothed 4.5 while the raw error is 0
    showAt(meter, 210, 210);
    const QImage image = picture(meter);
    const double x = 4.5 / 8.4 * 100;
    EXPECT_TRUE(isRed(image.pixelColor((Centre + QPointF(x, 0)).toPoint())));
    EXPECT_FALSE(anyNear(image, Centre, 1, isRed));
}

TEST(TrackError, TrailKeepsToItsLength)
{
    for (int length : {0, 1, 100}) {
        SCOPED_TRACE(length);
        TrackError meter;
        meter.setHistoryLength(length);
        showAt(meter, 210, 210);
        paintOnce(meter);
        EXPECT_TRUE(meter.history().isEmpty()); // recorded only while active
        meter.setActive(true);
        int most = 0;
        for (int i = 0; i < 250; ++i) {
            meter.setAzError(i);
            paintOnce(meter);
            most = std::max(most, int(meter.history().size()));
        }
        EXPECT_EQ(most, length + 1);
        EXPECT_EQ(meter.history().last().az, 249.0);
    }
}

TEST(TrackError, TrailSettings)
{
    TrackError meter;
    showAt(meter, 210, 210);
    meter.setActive(true);
    for (int i = 0; i < 30; ++i)
        paintOnce(meter);
    ASSERT_EQ(meter.history().size(), 30);

    // A shorter length drops the newest points beyond it; a negative one
    // counts as 0.
    meter.setHistoryLength(20);
    EXPECT_EQ(meter.history().size(), 20);
    meter.setHistoryLength(-5);
    EXPECT_EQ(meter.historyLength(), 0);
    EXPECT_TRUE(meter.history().isEmpty());
    paintOnce(meter);
    paintOnce(meter);
    EXPECT_EQ(meter.history().size(), 1);

    // Showing the trail or not empties it.
    meter.setHistoryLength(100);
    for (int i = 0; i < 5; ++i)
        paintOnce(meter);
    meter.setShowHistory(true);
    EXPECT_TRUE(meter.history().isEmpty());
    paintOnce(meter);
    meter.setShowHistory(false);
    EXPECT_TRUE(meter.history().isEmpty());
}

TEST(TrackError, ShownTrailDrawsEveryTenthPoint)
{
    TrackError meter;
    meter.setBeamwidth(6);
    meter.setShowHistory(true);
    showAt(meter, 210, 210);
    meter.setActive(true);
    auto trail = [](const QColor &c) { return c.green() > 100 && c.red() < 60 && c.blue() < 60; };
    // Points 0 and 10 at az 1.68 and 3.36 (20 and 40 pixels right); the
    // others elsewhere.
    QImage image;
    for (int i = 0; i < 12; ++i) {
        meter.setAzError(i == 0 ? 1.68 : i == 10 ? 3.36 : 0.0);
        meter.setElError(i == 0 || i == 10 ? 0.0 : 4.2);
        image = picture(meter);
    }
    EXPECT_TRUE(anyNear(image, Centre + QPointF(20, 0), 0, trail));
    EXPECT_TRUE(anyNear(image, Centre + QPointF(40, 0), 0, trail));
}

TEST(TrackError, TheTrailLeavesTheFaceWhenItIsNoLongerDrawn)
{
    struct Case
    {
        const char *name;
        std::function<void(TrackError &)> stop;
    };
    const Case cases[] = {
        {"tracking stops", [](TrackError &meter) { meter.setActive(false); }},
        {"the trail is switched off", [](TrackError &meter) { meter.setShowHistory(false); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        RecordingTrackError meter;
        meter.setBeamwidth(6);
        meter.setShowHistory(true);
        meter.setActive(true);
        ASSERT_TRUE(meter.showIn(window, 210, 210));
        for (int i = 0; i < 40; ++i) {
            meter.setAzError(2 * std::sin(i * 0.3));
            meter.setElError(2 * std::cos(i * 0.3));
            meter.refresh();
            QApplication::processEvents();
        }
        c.stop(meter);
        meter.refresh();
        QApplication::processEvents();
        // As a meter that never drew a trail shows the same state.
        QWidget freshWindow;
        RecordingTrackError fresh;
        fresh.setBeamwidth(6);
        fresh.setShowHistory(meter.showHistory());
        fresh.setActive(meter.isActive());
        fresh.setAzError(meter.azError());
        fresh.setElError(meter.elError());
        ASSERT_TRUE(fresh.showIn(freshWindow, 210, 210));
        ASSERT_TRUE(settlesToFullPaint(window));
        EXPECT_EQ(onScreen(window), onScreen(freshWindow));
    }
}

TEST(TrackError, DiagonalAxesFollowTheSettingAndTheActiveFlag)
{
    QWidget window;
    RecordingTrackError meter;
    ASSERT_TRUE(meter.showIn(window, 210, 210));
    const QPointF diagonal = Centre + QPointF(50 * std::sqrt(0.5), -50 * std::sqrt(0.5));
    auto reddish = [](const QColor &c) { return c.red() > c.green() + 20; };
    auto greenish = [](const QColor &c) { return c.green() > c.red() + 20; };
    EXPECT_FALSE(anyNear(onScreen(window), diagonal, 1, reddish));
    meter.setShow45DegreeAxis(true);
    QApplication::processEvents();
    EXPECT_TRUE(anyNear(onScreen(window), diagonal, 1, reddish));
    // Tracking: green at the owner's next refresh, as the dot turns.
    meter.setActive(true);
    meter.refresh();
    QApplication::processEvents();
    EXPECT_TRUE(anyNear(onScreen(window), diagonal, 1, greenish));
    meter.setActive(false);
    meter.refresh();
    QApplication::processEvents();
    EXPECT_TRUE(anyNear(onScreen(window), diagonal, 1, reddish));
    // Without the diagonal axes the active flag leaves the face alone.
    meter.setShow45DegreeAxis(false);
    QApplication::processEvents();
    meter.painted.clear();
    meter.setActive(true);
    meter.refresh();
    QApplication::processEvents();
    EXPECT_FALSE(meter.painted.isEmpty());
    EXPECT_TRUE(meter.onlyPartialPaints());
}

TEST(TrackError, ReadoutsAreAddedOnceAndFollowTheGeometry)
{
    TrackError meter;
    DialReadout azimuth(Qt::AlignRight | Qt::AlignBottom);
    azimuth.setLabel(QStringLiteral("Azimuth"));
    meter.addReadout(&azimuth);
    meter.addReadout(&azimuth);
    showAt(meter, 210, 210);
    picture(meter);
    EXPECT_EQ(azimuth.boxRect().left(), 105.0);
    EXPECT_EQ(azimuth.boxRect().width(), 100.0);
}

TEST(TrackError, RefreshRepaintsOnlyWhatMovedAndLeavesNothingStale)
{
    QWidget window;
    RecordingTrackError meter;
    meter.setBeamwidth(6);
    DialReadout azimuth(Qt::AlignBottom | Qt::AlignRight);
    azimuth.setLabel(QStringLiteral("Azimuth"));
    azimuth.setLabelColor(Qt::white);
    azimuth.setValueColor(Qt::white);
    azimuth.setValue(QStringLiteral("--.--"));
    meter.addReadout(&azimuth);
    ASSERT_TRUE(meter.showIn(window, 210, 210));

    // Nothing changed: nothing repaints.
    EXPECT_TRUE(meter.repaintAfter([&] {
        meter.refresh();
        meter.setAzError(0);
        meter.refresh();
    }).isEmpty());

    // The dot moved: around where it was and is, nowhere else.
    QRegion region = meter.repaintAfter([&] {
        meter.setAzError(4.2);
        meter.refresh();
    });
    EXPECT_TRUE(region.contains(Centre.toPoint()));
    EXPECT_TRUE(region.contains(QPoint(155, 105)));
    EXPECT_FALSE(region.contains(QPoint(105, 60)));
    EXPECT_FALSE(region.contains(azimuth.boxRect().center().toPoint()));

    // A read-out's new value: its box.
    region = meter.repaintAfter([&] {
        azimuth.setValue(QStringLiteral("4.20"));
        meter.refresh();
    });
    EXPECT_TRUE((QRegion(azimuth.boxRect().toAlignedRect()) - region).isEmpty());
    EXPECT_FALSE(region.contains(QPoint(155, 105)));

    // Moves, values and the active flag changing: every repaint is partial,
    // and the screen ends as a full paint shows it.
    meter.painted.clear();
    for (int step = 0; step < 20; ++step) {
        meter.setAzError(std::sin(step * 0.7) * 5);
        meter.setElError(std::cos(step * 0.5) * 3);
        meter.setActive(step % 3 == 0);
        azimuth.setValue(QString::number(step * 0.11, 'f', 2));
        meter.refresh();
        QApplication::processEvents();
    }
    ASSERT_FALSE(meter.painted.isEmpty());
    EXPECT_TRUE(meter.onlyPartialPaints());
    EXPECT_TRUE(settlesToFullPaint(window));

    // A shown trail moves on with every paint: the whole face repaints.
    meter.setActive(true);
    meter.setShowHistory(true);
    QApplication::processEvents();
    EXPECT_TRUE((QRegion(meter.rect()) - meter.repaintAfter([&] { meter.refresh(); })).isEmpty());
}
