/*
 * Lets a test paint with an ordinary QPainter and read the texts back as data. QPainter gets the
 * engine from paintEngine(), and the engine appends every text item it is handed to the device's
 * list, in drawing order. Nothing clears that list, so a test that wants a fresh start needs a new
 * recorder.
 */
#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QString>

namespace Veltrane {
namespace Test {

// A paint device that draws nothing and records each text drawn on it, with
// the font and pen it was drawn in, so that tests can see how a glyph is
// painted without comparing pixels.
class PaintRecorder : public QPaintDevice
{
public:
    struct Text
    {
        QString text;
        QFont font;
        QColor color;
        QPointF position;
    };

    PaintRecorder(int width = 200, int height = 200) : m_engine(this), m_width(width), m_height(height)
    {
    }
    ~PaintRecorder() override = default;

    const QList<Text> &texts() const { return m_texts; }
    QPaintEngine *paintEngine() const override { return &m_engine; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_width;
        case PdmHeight:
            return m_height;
        case PdmWidthMM:
            // Millimetres at 96 dpi, px * 25.4 / 96 in whole numbers: 200 px gives 50800 / 960 =
            // 52, rounded down.
            return m_width * 254 / 960;
        case PdmHeightMM:
            return m_height * 254 / 960;
        case PdmNumColors:
            return INT_MAX;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // Qt divides this metric by the same scale, so the ratio of 1 has to be returned
            // multiplied by it.
            return static_cast<int>(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    class Engine : public QPaintEngine
    {
    public:
        // Claims all features so that QPainter passes drawing on rather than emulating it. The
        // device is only stored here, as it is still being constructed.
        explicit Engine(PaintRecorder *device) : QPaintEngine(AllFeatures), m_device(device) {}
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        // State changes can be ignored because drawTextItem() reads the pen from the painter at
        // the time of drawing.
        void updateState(const QPaintEngineState &) override {}
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
        // One drawText call can arrive as several items, for example one for each line.
        void drawTextItem(const QPointF &position, const QTextItem &item) override
        {
            m_device->m_texts.append({item.text(), item.font(), painter()->pen().color(), position});
        }
        Type type() const override { return User; }

    private:
        PaintRecorder *m_device;
    };

    // Mutable because paintEngine() is const but has to return a pointer to a non-const engine.
    mutable Engine m_engine;
    int m_width;
    int m_height;
    QList<Text> m_texts;
};

} // namespace Test
} // namespace Veltrane
