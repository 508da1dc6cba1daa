#pragma once

// Pixel probes for painted widgets: colour classes with some slack for
// antialiasing, and comparison of a text painted by a widget with the same
// text painted on its own.
#include <QApplication>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QList>
#include <QPaintEvent>
#include <QPointF>
#include <QRegion>
#include <QPixmap>
#include <QScreen>
#include <QRect>
#include <QString>
#include <QTest>
#include <QWidget>

#include <cmath>
#include <functional>

namespace Veltrane {
namespace Test {

// Resizes and shows the widget, then lets it handle its resize.
inline void showAt(QWidget &widget, int width, int height)
{
    widget.resize(width, height);
    widget.show();
    QApplication::processEvents();
}

inline QImage picture(QWidget &widget)
{
    return widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// A painted widget W that records the region of each of its paints.
template <class W>
class PaintRecording : public W
{
public:
    using W::W;

    QList<QRegion> painted;

    // All the paints since painted was last cleared.
    QRegion paintedRegion() const
    {
        QRegion region;
        for (const QRegion &r : painted)
            region += r;
        return region;
    }

    // Shows the widget as the only content of window, at the given size,
    // and lets its first paint happen; false when it does not.
    bool showIn(QWidget &window, int width, int height)
    {
        this->setParent(&window);
        this->setGeometry(0, 0, width, height);
        window.setAutoFillBackground(true);
        window.resize(width, height);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window) || !QTest::qWaitFor([&] { return !painted.isEmpty(); }))
            return false;
        QApplication::processEvents();
        return true;
    }

    // What the widget repaints for change (the refresh it asks for
    // included), once the events it posted are handled; empty for nothing.
    QRegion repaintAfter(const std::function<void()> &change)
    {
        painted.clear();
        change();
        QApplication::processEvents();
        return paintedRegion();
    }

    // Whether each paint since painted was last cleared left part of the
    // widget alone.
    bool onlyPartialPaints() const
    {
        for (const QRegion &r : painted) {
            if ((QRegion(this->rect()) - r).isEmpty())
                return false;
        }
        return true;
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        painted.append(event->region());
        W::paintEvent(event);
    }
};

// What the screen shows of a window: its backing store, which the offscreen
// platform keeps as an image.
inline QImage onScreen(QWidget &window)
{
    return QGuiApplication::primaryScreen()
        ->grabWindow(window.winId(), 0, 0, window.width(), window.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// Whether, once its pending paints are done, the window shows on screen
// what a full paint of it shows: partial repaints left nothing stale.
inline bool settlesToFullPaint(QWidget &window)
{
    return QTest::qWaitFor(
        [&] { return onScreen(window) == window.grab().toImage().convertToFormat(QImage::Format_RGB32); }, 3000);
}

using ColorTest = std::function<bool(const QColor &)>;

inline bool isRed(const QColor &c) { return c.red() > 150 && c.green() < 90 && c.blue() < 90; }
inline bool isYellow(const QColor &c) { return c.red() > 150 && c.green() > 150 && c.blue() < 100; }
inline bool isWhite(const QColor &c) { return c.red() > 150 && c.green() > 150 && c.blue() > 150; }
inline bool isGreen(const QColor &c) { return c.green() > 150 && c.red() < 90 && c.blue() < 90; }
inline bool isDark(const QColor &c) { return c.red() < 60 && c.green() < 60 && c.blue() < 60; }

// Whether a pixel within radius (a square) of point passes.
inline bool anyNear(const QImage &image, const QPointF &point, int radius, const ColorTest &test)
{
    const int x0 = static_cast<int>(std::floor(point.x()));
    const int y0 = static_cast<int>(std::floor(point.y()));
    for (int y = y0 - radius; y <= y0 + radius; ++y) {
        for (int x = x0 - radius; x <= x0 + radius; ++x) {
            if (image.valid(x, y) && test(image.pixelColor(x, y)))
                return true;
        }
    }
    return false;
}

inline bool allNear(const QImage &image, const QPointF &point, int radius, const ColorTest &test)
{
    return !anyNear(image, point, radius, [&](const QColor &c) { return !test(c); });
}

// The point at distance d from centre at a screen angle (degrees clockwise
// from 12 o'clock).
inline QPointF polarPoint(const QPointF &centre, double d, double screenAngle)
{
    const double a = screenAngle * M_PI / 180.0;
    return QPointF(centre.x() + d * std::sin(a), centre.y() - d * std::cos(a));
}

// The lit pixels (brightness above threshold) of image within area.
inline QImage litMask(const QImage &image, const QRect &area, int threshold = 128)
{
    QImage mask(area.size(), QImage::Format_Mono);
    mask.fill(0);
    for (int y = 0; y < area.height(); ++y) {
        for (int x = 0; x < area.width(); ++x) {
            const QPoint p = area.topLeft() + QPoint(x, y);
            if (image.valid(p) && qGray(image.pixel(p)) > threshold)
                mask.setPixel(x, y, 1);
        }
    }
    return mask;
}

inline int litCount(const QImage &mask)
{
    int count = 0;
    for (int y = 0; y < mask.height(); ++y)
        for (int x = 0; x < mask.width(); ++x)
            count += mask.pixelIndex(x, y);
    return count;
}

// How far the text a widget painted in area is from the same text drawn
// alone in color on black at baseline with font: the summed grey-level
// difference over the summed grey level of the reference (0 for a perfect
// match, about 1 or more for another text or place). Grey levels up to floor
// count as background.
struct TextMatch
{
    double mismatch = 0;
    int lit = 0; // pixels of the reference above floor
};

inline TextMatch compareText(const QImage &image, const QRect &area, const QFont &font,
                             const QPointF &baseline, const QString &text,
                             const QColor &color = Qt::white, int floor = 48)
{
    // Drawn on a transparent layer first, as the instruments draw their faces.
    QImage layer(image.size(), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter painter(&layer);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setFont(font);
        painter.setPen(color);
        painter.drawText(baseline, text);
    }
    QImage reference(image.size(), QImage::Format_ARGB32);
    reference.fill(Qt::black);
    QPainter(&reference).drawImage(0, 0, layer);
    auto level = [floor](const QImage &from, const QPoint &p) {
        const int g = from.valid(p) ? qGray(from.pixel(p)) : 0;
        return g > floor ? g : 0;
    };
    long difference = 0;
    long total = 0;
    TextMatch match;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const int a = level(image, QPoint(x, y));
            const int b = level(reference, QPoint(x, y));
            difference += std::abs(a - b);
            total += b;
            match.lit += b > 0;
        }
    }
    match.mismatch = total > 0 ? double(difference) / double(total) : 1.0;
    return match;
}

} // namespace Test
} // namespace Veltrane
