#include "widgets/cachedgroupbox.h"

#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QVector>
#include <QStyleOptionGroupBox>
#include <QStylePainter>

namespace Veltrane {

CachedGroupBox::CachedGroupBox(const QString &title, QWidget *parent) : QGroupBox(title, parent) {}

namespace {

// Where the picture is not fully transparent, as bands of rows with the same
// runs of pixels: a frame and a title, a few dozen rectangles.
QRegion paintedPart(const QImage &image)
{
    QVector<QRect> rects;
    QVector<QPair<int, int>> runs;
    QVector<QPair<int, int>> bandRuns;
    int bandStart = 0; // first rect of the current band in rects
    const auto closeBand = [&](int y) {
        for (int i = bandStart; i < rects.size(); ++i)
            rects[i].setBottom(y - 1);
    };
    for (int y = 0; y < image.height(); ++y) {
        runs.clear();
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width();) {
            if (qAlpha(line[x]) == 0) {
                ++x;
                continue;
            }
            const int from = x;
            while (x < image.width() && qAlpha(line[x]) != 0)
                ++x;
            runs.append(qMakePair(from, x));
        }
        if (y > 0 && runs == bandRuns)
            continue;
        closeBand(y);
        bandStart = rects.size();
        bandRuns = runs;
        for (const auto &run : qAsConst(runs))
            rects.append(QRect(QPoint(run.first, y), QPoint(run.second - 1, y)));
    }
    closeBand(image.height());
    QRegion region;
    if (!rects.isEmpty())
        region.setRects(rects.constData(), rects.size());
    return region;
}

} // namespace

void CachedGroupBox::paintEvent(QPaintEvent *event)
{
    QStyleOptionGroupBox option;
    initStyleOption(&option);
    Key key;
    key.size = size();
    key.ratio = devicePixelRatioF();
    key.state = option.state;
    key.text = option.text;
    key.textColor = option.textColor;
    key.palette = option.palette.cacheKey();
    key.font = font();
    key.style = style();
    key.direction = option.direction;
    if (m_face.isNull() || !(key == m_key)) {
        m_face = QPixmap(size() * key.ratio);
        m_face.setDevicePixelRatio(key.ratio);
        m_face.fill(Qt::transparent);
        QStylePainter painter(&m_face, this);
        painter.drawComplexControl(QStyle::CC_GroupBox, option);
        painter.end();
        m_key = key;
        // Transparent pixels drawn over the background change nothing.
        m_painted = key.ratio == 1 ? paintedPart(m_face.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied))
                                   : QRegion(rect());
    }
    // The repaints under a child inside the frame (an instrument's needles)
    // reach none of the picture.
    if (!event->region().intersects(m_painted))
        return;
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_face);
}

} // namespace Veltrane
