#include "widgets/scrollplot.h"

#include <qcustomplot.h>

#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QLine>
#include <QPainter>
#include <QPixmap>
#include <QRect>
#include <QRegion>
#include <QVector>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace Veltrane {

namespace {

// The date-time ticker with its labels kept. While the window slides, the
// same ticks come back replot after replot, and each label is a conversion
// to local time and a formatting of it.
class KeptLabelsDateTimeTicker : public QCPAxisTickerDateTime
{
protected:
    QString getTickLabel(double tick, const QLocale &locale, QChar formatChar, int precision) override
    {
        const qint64 key = qRound64(tick * 1000);
        const auto kept = m_labels.constFind(key);
        if (kept != m_labels.constEnd())
            return *kept;
        // A window holds a handful of ticks; this bounds what scrolled away.
        if (m_labels.size() >= 256)
            m_labels.clear();
        const QString label = QCPAxisTickerDateTime::getTickLabel(tick, locale, formatChar, precision);
        m_labels.insert(key, label);
        return label;
    }

private:
    QHash<qint64, QString> m_labels;
};

// The plot's lowest paint buffer, an image filled at each replot with the
// plot's background (when that is one opaque colour) instead of
// transparent: the plot's paint then copies it to the screen, where it would
// fill the background and blend the buffer over it. As an image, the graphs
// can write their pixel spans straight into it.
class OpaqueBuffer : public QCPAbstractPaintBuffer
{
public:
    OpaqueBuffer(const QSize &size, double ratio, std::function<QColor()> background)
        : QCPAbstractPaintBuffer(size, ratio), m_background(std::move(background))
    {
        OpaqueBuffer::reallocateBuffer();
    }

    QCPPainter *startPainting() override
    {
        auto *painter = new QCPPainter(&m_image);
        // As the library's pixmap buffer paints.
        QT_WARNING_PUSH
        QT_WARNING_DISABLE_DEPRECATED
        painter->setRenderHint(QPainter::HighQualityAntialiasing);
        QT_WARNING_POP
        return painter;
    }

    void draw(QCPPainter *painter) const override
    {
        if (painter && painter->isActive())
            painter->drawImage(0, 0, m_image);
    }

    void clear(const QColor &color) override
    {
        const QColor under = m_background();
        m_opaque = under.isValid();
        const QColor fill = m_opaque ? under : color;
        // Once given a colour that is not opaque, the image keeps an alpha
        // channel, as a pixmap does.
        if (fill.alpha() != 255 && !m_image.hasAlphaChannel()) {
            m_image = QImage(m_image.size(), QImage::Format_ARGB32_Premultiplied);
            m_image.setDevicePixelRatio(mDevicePixelRatio);
        }
        m_image.fill(fill);
    }

    // Whether the buffer was last cleared to the opaque background.
    bool opaque() const { return m_opaque; }

protected:
    void reallocateBuffer() override
    {
        setInvalidated();
        const bool scaled = !qFuzzyCompare(1.0, mDevicePixelRatio);
        m_image = QImage(scaled ? mSize * mDevicePixelRatio : mSize, QImage::Format_RGB32);
        if (scaled)
            m_image.setDevicePixelRatio(mDevicePixelRatio);
        m_opaque = false;
    }

private:
    std::function<QColor()> m_background;
    QImage m_image;
    bool m_opaque = false;
};

class OpaquePlot : public QCustomPlot
{
public:
    explicit OpaquePlot(QWidget *parent) : QCustomPlot(parent)
    {
        // In place of the buffer the constructor made; the layers take it at
        // the next replot.
        mPaintBuffers.clear();
        mPaintBuffers.append(QSharedPointer<QCPAbstractPaintBuffer>(
            new OpaqueBuffer(viewport().size(), bufferDevicePixelRatio(), [this] { return opaqueBackground(); })));
    }

    // The plot's background colour when it is solid, opaque and without a
    // picture over it; an invalid colour otherwise.
    QColor opaqueBackground() const
    {
        if (mBackgroundBrush.style() != Qt::SolidPattern || mBackgroundBrush.color().alpha() != 255
            || !mBackgroundPixmap.isNull() || mOpenGl)
            return QColor();
        return mBackgroundBrush.color();
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        const auto *lowest = mPaintBuffers.isEmpty() ? nullptr : dynamic_cast<OpaqueBuffer *>(mPaintBuffers.first().data());
        if (!lowest || !lowest->opaque()) {
            QCustomPlot::paintEvent(event);
            return;
        }
        // The lowest buffer holds the background already.
        QCPPainter painter(this);
        if (!painter.isActive())
            return;
        for (const QSharedPointer<QCPAbstractPaintBuffer> &buffer : qAsConst(mPaintBuffers))
            buffer->draw(&painter);
    }
};

// Text painted over an opaque background into an image, to be copied where
// it would be drawn instead of being laid out and drawn again: only the
// pixels the text changed are copied, and only where nothing but the
// background lies under them.
struct TextPicture
{
    QImage image;
    QRect frame;   // where the image lies, in the coordinates the text was drawn in
    QRect changed; // the pixels the text changed, in the same coordinates

    // Paints it: `draw` draws the text on a painter whose coordinates are
    // those of the frame, on an image of the resolution of `like`.
    static TextPicture paint(const QRect &frame, const QColor &background, const QImage &like,
                             const std::function<void(QPainter &)> &draw)
    {
        TextPicture picture;
        picture.frame = frame;
        picture.image = QImage(frame.size(), QImage::Format_RGB32);
        picture.image.setDotsPerMeterX(like.dotsPerMeterX());
        picture.image.setDotsPerMeterY(like.dotsPerMeterY());
        picture.image.fill(background);
        {
            QPainter painter(&picture.image);
            painter.translate(-frame.topLeft());
            draw(painter);
        }
        const QRgb under = background.rgb();
        int left = picture.image.width();
        int right = -1;
        int top = picture.image.height();
        int bottom = -1;
        for (int y = 0; y < picture.image.height(); ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(picture.image.constScanLine(y));
            for (int x = 0; x < picture.image.width(); ++x) {
                if (line[x] != under) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        }
        if (right >= 0)
            picture.changed = QRect(QPoint(left, top), QPoint(right, bottom)).translated(frame.topLeft());
        return picture;
    }

    // Copies the changed pixels, their coordinates moved by `at` (in the
    // painter's device pixels), if the text changed pixels within `area`
    // only (in the text's coordinates), away from the frame's edges (where
    // it may have been cut off) and inside the painter's clip rectangle;
    // false, with nothing drawn, otherwise.
    bool drawAt(QPainter *painter, const QPoint &at, const QRect &area) const
    {
        if (!area.contains(changed) || !frame.adjusted(1, 1, -1, -1).contains(changed))
            return false;
        if (changed.isEmpty())
            return true;
        const QRect target = changed.translated(at);
        if (painter->hasClipping()) {
            const QTransform transform = painter->transform();
            const QRegion clip = painter->clipRegion();
            if (clip.rectCount() != 1
                || !painter->clipBoundingRect().translated(transform.dx(), transform.dy()).contains(QRectF(target)))
                return false;
        }
        painter->save();
        painter->resetTransform();
        painter->drawImage(target.topLeft(), image, changed.translated(-frame.topLeft()));
        painter->restore();
        return true;
    }
};

// Whether the painter paints on an image, unscaled and unturned: where a
// picture of what it would draw can be copied.
bool paintsOnImage(const QCPPainter *painter)
{
    const QPaintDevice *device = painter->device();
    return device && device->devType() == QInternal::Image && device->devicePixelRatioF() == 1
        && painter->transform().type() <= QTransform::TxTranslate
        && !painter->modes().testFlag(QCPPainter::pmVectorized) && !painter->modes().testFlag(QCPPainter::pmNoCaching);
}

// The painter's offset in whole pixels, and what is left of it (an
// antialiased element is offset by half a pixel).
QPoint wholeOffset(const QPainter *painter)
{
    const QTransform transform = painter->transform();
    return {static_cast<int>(std::floor(transform.dx())), static_cast<int>(std::floor(transform.dy()))};
}

QPointF partOffset(const QPainter *painter)
{
    const QTransform transform = painter->transform();
    return {transform.dx() - std::floor(transform.dx()), transform.dy() - std::floor(transform.dy())};
}

// A text element that measures its text once, not at every replot's layout
// pass: the sizes are kept until the text, font or margins change. Over an
// opaque plot background it draws a picture of itself kept from the replot
// before while nothing it shows changed.
class KeptSizeTextElement : public QCPTextElement
{
public:
    using QCPTextElement::QCPTextElement;

    void draw(QCPPainter *painter) override
    {
        const auto *plot = dynamic_cast<const OpaquePlot *>(mParentPlot);
        const QColor background = plot ? plot->opaqueBackground() : QColor();
        if (!background.isValid() || mRect.isEmpty() || !paintsOnImage(painter)) {
            QCPTextElement::draw(painter);
            return;
        }
        const QRect inside(QPoint(0, 0), mRect.size());
        Picture key{mText,      mainFont(), mainTextColor(), mTextFlags, mRect.size(), background,
                    painter->renderHints(), partOffset(painter), {}, {}};
        if (!(key == m_picture)) {
            key.picture = TextPicture::paint(inside.adjusted(-2, -2, 2, 2), background,
                                             *static_cast<const QImage *>(painter->device()), [&](QPainter &p) {
                                                 p.setRenderHints(key.hints);
                                                 p.translate(key.offset);
                                                 p.setFont(key.font);
                                                 p.setPen(QPen(key.color));
                                                 p.drawText(inside, key.flags, key.text, &key.bounds);
                                             });
            m_picture = std::move(key);
        }
        // Text running out of the element is drawn as text.
        if (!m_picture.picture.drawAt(painter, mRect.topLeft() + wholeOffset(painter), inside)) {
            QCPTextElement::draw(painter);
            return;
        }
        mTextBoundingRect = m_picture.bounds.translated(mRect.topLeft());
    }

    QSize minimumOuterSizeHint() const override
    {
        measure();
        return m_minimum;
    }

    QSize maximumOuterSizeHint() const override
    {
        measure();
        return m_maximum;
    }

private:
    void measure() const
    {
        if (m_measured && m_text == mText && m_font == mFont && m_margins == mMargins)
            return;
        m_minimum = QCPTextElement::minimumOuterSizeHint();
        m_maximum = QCPTextElement::maximumOuterSizeHint();
        m_text = mText;
        m_font = mFont;
        m_margins = mMargins;
        m_measured = true;
    }

    mutable bool m_measured = false;
    mutable QString m_text;
    mutable QFont m_font;
    mutable QMargins m_margins;
    mutable QSize m_minimum;
    mutable QSize m_maximum;

    // The text drawn over the background, at the element's size.
    struct Picture
    {
        QString text;
        QFont font;
        QColor color;
        int flags = 0;
        QSize size;
        QColor background;
        QPainter::RenderHints hints;
        QPointF offset;
        QRect bounds;
        TextPicture picture;

        bool operator==(const Picture &other) const
        {
            return !other.picture.image.isNull() && text == other.text && font == other.font
                && color == other.color && flags == other.flags && size == other.size
                && background == other.background && hints == other.hints && offset == other.offset;
        }
    };
    Picture m_picture;
};

// The axis painter with what stays from one replot to the next kept: the
// tick labels' parameter hash (a formatting of the font as text at each
// replot) and, for a left axis over an opaque plot background, a picture of
// the axis label, which would otherwise be measured and shaped at each
// replot.
class KeptAxisPainter : public QCPAxisPainterPrivate
{
public:
    // Takes over what the axis's setters gave the painter it replaces.
    KeptAxisPainter(QCustomPlot *plot, const QCPAxisPainterPrivate &from) : QCPAxisPainterPrivate(plot)
    {
        lowerEnding = from.lowerEnding;
        upperEnding = from.upperEnding;
        labelPadding = from.labelPadding;
        tickLabelPadding = from.tickLabelPadding;
        tickLabelRotation = from.tickLabelRotation;
        tickLabelSide = from.tickLabelSide;
        numberMultiplyCross = from.numberMultiplyCross;
        tickLengthIn = from.tickLengthIn;
        tickLengthOut = from.tickLengthOut;
        subTickLengthIn = from.subTickLengthIn;
        subTickLengthOut = from.subTickLengthOut;
        offset = from.offset;
    }

    void draw(QCPPainter *painter) override
    {
        const auto *plot = dynamic_cast<const OpaquePlot *>(mParentPlot);
        const QColor background = plot ? plot->opaqueBackground() : QColor();
        if (label.isEmpty() || type != QCPAxis::atLeft || tickLabelSide != QCPAxis::lsOutside
            || !background.isValid() || !paintsOnImage(painter) || !partOffset(painter).isNull()) {
            QCPAxisPainterPrivate::draw(painter);
            return;
        }
        // The axis without its label, then the label where the library
        // puts it: past the ticks, the tick labels and the padding.
        const QString text = label;
        label.clear();
        QCPAxisPainterPrivate::draw(painter);
        label = text;
        const QPoint origin = axisRect.bottomLeft() + QPoint(-offset, 0);
        const int tickLabelsWidth = mTickLabelsSelectionBox.right() - mTickLabelsSelectionBox.left();
        const int pastTickLabels = tickLabels.isEmpty() ? 0 : tickLabelPadding + tickLabelsWidth;
        const int margin = std::max(0, std::max(tickLengthOut, subTickLengthOut)) + pastTickLabels + labelPadding;

        Label key{label, labelFont, labelColor, background, axisRect.height(), painter->renderHints(), {}, {}};
        if (!(key == m_label)) {
            painter->save();
            painter->setFont(key.font);
            key.bounds = painter->fontMetrics().boundingRect(0, 0, 0, 0, Qt::TextDontClip, key.text);
            painter->restore();
            // Upright along the axis: x across it, y up from its bottom.
            const int height = key.bounds.height();
            key.picture = TextPicture::paint(QRect(-4, -key.length - 4, height + 8, key.length + 8), background,
                                             *static_cast<const QImage *>(painter->device()), [&](QPainter &p) {
                                                 p.setRenderHints(key.hints);
                                                 p.setFont(key.font);
                                                 p.setPen(QPen(key.color));
                                                 p.rotate(-90);
                                                 p.drawText(0, 0, key.length, height,
                                                            Qt::TextDontClip | Qt::AlignCenter, key.text);
                                             });
            m_label = std::move(key);
        }
        const QPoint corner(origin.x() - margin - m_label.bounds.height(), origin.y());
        // Along the axis rect nothing but the background lies under the
        // label; a label longer than the axis runs into what lies above and
        // below it, and is drawn as text.
        const QRect alongAxis(-4, -m_label.length + 1, m_label.bounds.height() + 8, m_label.length);
        if (!m_label.picture.drawAt(painter, corner + wholeOffset(painter), alongAxis)) {
            painter->save();
            painter->setFont(labelFont);
            painter->setPen(QPen(labelColor));
            painter->translate(corner);
            painter->rotate(-90);
            painter->drawText(0, 0, axisRect.height(), m_label.bounds.height(), Qt::TextDontClip | Qt::AlignCenter,
                              label);
            painter->restore();
        }
        // The label's part of the axis for clicks, as the library sets it.
        const int selectionOffset = std::max(tickLengthOut, subTickLengthOut) + pastTickLabels + labelPadding;
        mLabelSelectionBox.setCoords(origin.x() - selectionOffset - m_label.bounds.height(), axisRect.top(),
                                     origin.x() - selectionOffset, axisRect.bottom());
        mLabelSelectionBox = mLabelSelectionBox.normalized();
    }

protected:
    QByteArray generateLabelParameterHash() const override
    {
        HashKey key{mParentPlot->bufferDevicePixelRatio(), tickLabelRotation, tickLabelSide, substituteExponent,
                    numberMultiplyCross, tickLabelColor, tickLabelFont};
        if (!m_hashed || !(key == m_hashKey)) {
            m_hash = QCPAxisPainterPrivate::generateLabelParameterHash();
            m_hashKey = std::move(key);
            m_hashed = true;
        }
        return m_hash;
    }

private:
    // The label turned upright along a left axis, drawn over the background.
    struct Label
    {
        QString text;
        QFont font;
        QColor color;
        QColor background;
        int length = 0; // the axis rect's height, along which the text centres
        QPainter::RenderHints hints;
        QRect bounds; // the text's measure, as the library takes it
        TextPicture picture;

        bool operator==(const Label &other) const
        {
            return !other.picture.image.isNull() && text == other.text && font == other.font
                && color == other.color && background == other.background && length == other.length
                && hints == other.hints;
        }
    };

    struct HashKey
    {
        double ratio = 0;
        double rotation = 0;
        QCPAxis::LabelSide side = QCPAxis::lsOutside;
        bool exponent = false;
        bool cross = false;
        QColor color;
        QFont font;

        bool operator==(const HashKey &other) const
        {
            return ratio == other.ratio && rotation == other.rotation && side == other.side
                && exponent == other.exponent && cross == other.cross && color == other.color
                && font == other.font;
        }
    };

    Label m_label;
    mutable bool m_hashed = false;
    mutable HashKey m_hashKey;
    mutable QByteArray m_hash;
};

// Gives an axis a painter that keeps what stays between replots.
void keepAxisPainting(QCPAxis *axis)
{
    struct Access : QCPAxis
    {
        static QCPAxisPainterPrivate *&painterOf(QCPAxis *axis) { return axis->*(&Access::mAxisPainter); }
    };
    QCPAxisPainterPrivate *&painter = Access::painterOf(axis);
    auto *kept = new KeptAxisPainter(axis->parentPlot(), *painter);
    delete painter;
    painter = kept;
}

// A legend item that measures its name once, not at every replot's layout
// pass: the size is kept until what it depends on changes.
class KeptSizeLegendItem : public QCPPlottableLegendItem
{
public:
    using QCPPlottableLegendItem::QCPPlottableLegendItem;

    // As the library draws the item, with the name, over the legend's
    // opaque brush, drawn from a picture kept while nothing it shows
    // changed.
    void draw(QCPPainter *painter) override
    {
        const QCPAbstractPlottable *shown = mPlottable;
        const auto *plot = dynamic_cast<const OpaquePlot *>(mParentPlot);
        const QBrush brush = mParentLegend->selectedParts().testFlag(QCPLegend::spLegendBox)
            ? mParentLegend->selectedBrush()
            : mParentLegend->brush();
        if (!shown || !plot || brush.style() != Qt::SolidPattern || brush.color().alpha() != 255
            || !paintsOnImage(painter)) {
            QCPPlottableLegendItem::draw(painter);
            return;
        }
        painter->setFont(getFont());
        painter->setPen(QPen(getTextColor()));
        const QSize iconSize = mParentLegend->iconSize();
        const QPaintDevice *device = painter->device();
        Name key{shown->name(), getFont(), getTextColor(), iconSize.height(), brush.color(), painter->renderHints(),
                 partOffset(painter), device->logicalDpiX(), device->logicalDpiY(), {}, {}};
        if (!(key == m_name)) {
            key.bounds = painter->fontMetrics().boundingRect(0, 0, 0, key.iconHeight, Qt::TextDontClip, key.text);
            const QRect text(0, 0, key.bounds.width(), std::max(key.bounds.height(), key.iconHeight));
            key.picture = TextPicture::paint(text.adjusted(-2, -2, 2, 2), key.background,
                                             *static_cast<const QImage *>(device), [&](QPainter &p) {
                                                 p.setRenderHints(key.hints);
                                                 p.translate(key.offset);
                                                 p.setFont(key.font);
                                                 p.setPen(QPen(key.color));
                                                 p.drawText(text, Qt::TextDontClip, key.text);
                                             });
            m_name = std::move(key);
        }
        const QRect text(mRect.x() + iconSize.width() + mParentLegend->iconTextPadding(), mRect.y(),
                         m_name.bounds.width(), std::max(m_name.bounds.height(), iconSize.height()));
        // From past the icon to the item's right edge, where only the
        // legend's brush lies: inside its border, and inside the plot, to
        // which the legend's fill is clipped (as the library clips every
        // layerable, a row short at the bottom).
        const int padding = mParentLegend->iconTextPadding();
        const QRect filled = mParentLegend->outerRect().adjusted(2, 2, -2, -2)
            & mParentPlot->viewport().translated(0, -1);
        const QRect room = QRect(QPoint(text.left() - padding, mRect.top()), mRect.bottomRight()) & filled;
        if (!m_name.picture.drawAt(painter, text.topLeft() + wholeOffset(painter), room.translated(-text.topLeft())))
            painter->drawText(text, Qt::TextDontClip, shown->name());
        const QRect iconRect(mRect.topLeft(), iconSize);
        painter->save();
        painter->setClipRect(iconRect, Qt::IntersectClip);
        // The item draws the plottable's icon as its friend; this is how a
        // subclass of the item reaches it.
        struct Access : QCPAbstractPlottable
        {
            static void drawIcon(const QCPAbstractPlottable *plottable, QCPPainter *painter, const QRectF &rect)
            {
                (plottable->*(&Access::drawLegendIcon))(painter, rect);
            }
        };
        Access::drawIcon(shown, painter, iconRect);
        painter->restore();
        if (getIconBorderPen().style() != Qt::NoPen) {
            painter->setPen(getIconBorderPen());
            painter->setBrush(Qt::NoBrush);
            const int halfPen = qCeil(painter->pen().widthF() * 0.5) + 1;
            painter->setClipRect(mOuterRect.adjusted(-halfPen, -halfPen, halfPen, halfPen));
            painter->drawRect(iconRect);
        }
    }

    QSize minimumOuterSizeHint() const override
    {
        const QCPAbstractPlottable *shown = mPlottable;
        if (!shown)
            return QCPPlottableLegendItem::minimumOuterSizeHint();
        Key key{shown->name(), getFont(), mParentLegend->iconSize(), mParentLegend->iconTextPadding(), mMargins};
        if (!m_measured || !(key == m_key)) {
            m_size = QCPPlottableLegendItem::minimumOuterSizeHint();
            m_key = std::move(key);
            m_measured = true;
        }
        return m_size;
    }

private:
    struct Key
    {
        QString name;
        QFont font;
        QSize iconSize;
        int padding;
        QMargins margins;

        bool operator==(const Key &other) const
        {
            return name == other.name && font == other.font && iconSize == other.iconSize
                && padding == other.padding && margins == other.margins;
        }
    };

    mutable bool m_measured = false;
    mutable Key m_key;
    mutable QSize m_size;

    // The name drawn over the legend's brush.
    struct Name
    {
        QString text;
        QFont font;
        QColor color;
        int iconHeight = 0;
        QColor background;
        QPainter::RenderHints hints;
        QPointF offset;
        int dpiX = 0;
        int dpiY = 0;
        QRect bounds; // the name's measure, as the library takes it
        TextPicture picture;

        bool operator==(const Name &other) const
        {
            return !other.picture.image.isNull() && text == other.text && font == other.font
                && color == other.color && iconHeight == other.iconHeight && background == other.background
                && hints == other.hints && offset == other.offset && dpiX == other.dpiX && dpiY == other.dpiY;
        }
    };
    Name m_name;
};

// floor() of a pixel position as an int, positions beyond any screen
// clamped first.
int pixelFloor(double position)
{
    constexpr double Far = 1 << 30;
    if (!(position > -Far))
        position = -Far;
    else if (position > Far)
        position = Far;
    const int truncated = static_cast<int>(position);
    return truncated - (position < truncated ? 1 : 0);
}

// Fills opaque rectangles by writing their pixels straight into the image
// the painter paints on, where nothing between the rectangles and the
// pixels (a transform, a clip other than rectangles, the composition or the
// opacity) changes what a fill covers; false, with nothing done, otherwise.
bool fillSpans(QPainter *painter, const std::vector<QRect> &spans, const QColor &color)
{
    QPaintDevice *device = painter->device();
    if (!device || device->devType() != QInternal::Image || color.alpha() != 255
        || !painter->deviceTransform().isIdentity()
        || painter->compositionMode() != QPainter::CompositionMode_SourceOver || painter->opacity() != 1.0)
        return false;
    auto *image = static_cast<QImage *>(device);
    // A shared image would be copied by bits(), away from the painter.
    if ((image->format() != QImage::Format_RGB32 && image->format() != QImage::Format_ARGB32_Premultiplied)
        || image->devicePixelRatioF() != 1 || !image->isDetached())
        return false;
    const QRegion clip = painter->hasClipping() ? painter->clipRegion() & image->rect() : QRegion(image->rect());
    const QRgb pixel = color.rgba();
    const qsizetype stride = image->bytesPerLine();
    uchar *bits = image->bits();
    for (const QRect &allowed : clip) {
        for (const QRect &span : spans) {
            const QRect covered = span & allowed;
            for (int y = covered.top(); y <= covered.bottom(); ++y)
                std::fill_n(reinterpret_cast<QRgb *>(bits + y * stride) + covered.left(), covered.width(), pixel);
        }
    }
    return true;
}

// A line graph that, where its points lie denser than the plot's pixel
// columns, draws each column once: a vertical stroke from the lowest to the
// highest point in the column, joined to the column before: what the
// polyline through all of them covers. A polyline through thousands of
// points costs far more to stroke than the few hundred columns it fills.
class ColumnGraph : public QCPGraph
{
public:
    using QCPGraph::QCPGraph;

protected:
    void draw(QCPPainter *painter) override
    {
        QCPAxis *keys = keyAxis();
        QCPAxis *values = valueAxis();
        if (!keys || !values || !drawsColumns(painter, keys, values)) {
            QCPGraph::draw(painter);
            return;
        }
        const auto begin = mDataContainer->findBegin(keys->range().lower);
        const auto end = mDataContainer->findEnd(keys->range().upper);
        const QRect area = keys->axisRect()->rect();
        if (end - begin < 2 * area.width() || keys->range().size() <= 0 || values->range().size() <= 0) {
            QCPGraph::draw(painter);
            return;
        }
        // The axes' own linear mappings, without a call per point.
        const double keyScale = area.width() / keys->range().size();
        const double keyOffset = area.left() - keys->range().lower * keyScale;
        const double valueScale = -area.height() / values->range().size();
        const double valueOffset = area.bottom() - values->range().lower * valueScale;
        auto row = [&](double value) { return pixelFloor(value * valueScale + valueOffset); };

        // Column by column: the extent of its points, and where the line
        // left it (its last point), joined to the column before. A run of
        // columns on one row is one horizontal stroke.
        std::vector<QLine> &strokes = m_strokes;
        strokes.clear();
        strokes.reserve(static_cast<size_t>(area.width()) + 16);
        struct Column
        {
            int x;
            double first, lowest, highest, last;
        };
        Column now{0, 0, 0, 0, 0};
        bool inColumn = false;
        // Where the line left the column before, while it goes on from there.
        bool joined = false;
        QPoint left;
        auto closeColumn = [&] {
            const int firstRow = row(now.first);
            int top = row(now.highest);
            int bottom = row(now.lowest);
            const bool adjacent = joined && left.x() == now.x - 1;
            if (adjacent) {
                // The step from the column before is shared between the
                // two columns, as a line's pixels are.
                const int middle = (left.y() + firstRow) / 2;
                QLine &previous = strokes.back();
                if (previous.x1() == left.x() && previous.x2() == left.x())
                    previous.setLine(left.x(), std::min(previous.y1(), middle), left.x(),
                                     std::max(previous.y2(), middle));
                else if (middle != left.y())
                    strokes.emplace_back(left.x(), std::min(left.y(), middle), left.x(), std::max(left.y(), middle));
                top = std::min(top, middle);
                bottom = std::max(bottom, middle);
            } else if (joined) {
                strokes.emplace_back(left, QPoint(now.x, firstRow));
            }
            QLine *run = strokes.empty() ? nullptr : &strokes.back();
            if (adjacent && top == bottom && run && run->y1() == top && run->y2() == top && run->x2() == now.x - 1)
                run->setP2(QPoint(now.x, top));
            else
                strokes.emplace_back(now.x, top, now.x, bottom);
            joined = true;
            left = QPoint(now.x, row(now.last));
        };
        // The points are in key order, so a point stays in the column while
        // its pixel position is below the next column's edge.
        double columnStart = 0;
        double columnEnd = 0;
        for (auto it = begin; it != end; ++it) {
            const double value = it->value;
            if (std::isnan(value)) {
                // A gap in the data breaks the line.
                if (inColumn)
                    closeColumn();
                inColumn = false;
                joined = false;
                continue;
            }
            const double position = it->key * keyScale + keyOffset;
            if (inColumn && position < columnEnd && position >= columnStart) {
                now.lowest = std::min(now.lowest, value);
                now.highest = std::max(now.highest, value);
                now.last = value;
                continue;
            }
            const int x = pixelFloor(position);
            if (inColumn && x == now.x) {
                now.lowest = std::min(now.lowest, value);
                now.highest = std::max(now.highest, value);
                now.last = value;
                continue;
            }
            if (inColumn)
                closeColumn();
            inColumn = true;
            now = Column{x, value, value, value, value};
            columnStart = x;
            columnEnd = x + 1.0;
        }
        if (inColumn)
            closeColumn();
        applyDefaultAntialiasingHint(painter);
        if (mPen.brush().style() == Qt::SolidPattern && mPen.color().alpha() == 255) {
            // Upright and level strokes of an opaque one-pixel pen cover
            // the pixels of the rectangle between their ends: filled as
            // rectangles, far cheaper than stroked; the joins that slant
            // are stroked.
            std::vector<QRect> &spans = m_spans;
            spans.clear();
            size_t slanted = 0;
            for (const QLine &stroke : strokes) {
                if (stroke.x1() == stroke.x2() || stroke.y1() == stroke.y2())
                    spans.emplace_back(QRect(stroke.p1(), stroke.p2()).normalized());
                else
                    strokes[slanted++] = stroke;
            }
            strokes.resize(slanted);
            // Filled without antialiasing (the paint buffer's painter asks
            // for it in high quality), which on whole pixels covers the same.
            QT_WARNING_PUSH
            QT_WARNING_DISABLE_DEPRECATED
            constexpr QPainter::RenderHint HighQuality = QPainter::HighQualityAntialiasing;
            QT_WARNING_POP
            if (!fillSpans(painter, spans, mPen.color())) {
                const bool highQuality = painter->testRenderHint(HighQuality);
                painter->setRenderHint(HighQuality, false);
                painter->setPen(Qt::NoPen);
                painter->setBrush(mPen.color());
                painter->drawRects(spans.data(), static_cast<int>(spans.size()));
                painter->setRenderHint(HighQuality, highQuality);
            }
        }
        painter->setPen(mPen);
        painter->setBrush(Qt::NoBrush);
        painter->drawLines(strokes.data(), static_cast<int>(strokes.size()));
    }

private:
    // Only a plain line of a one-pixel pen, keys left to right: anything
    // else is drawn as the graph draws it.
    bool drawsColumns(const QCPPainter *painter, const QCPAxis *keys, const QCPAxis *values) const
    {
        return keys->scaleType() == QCPAxis::stLinear && values->scaleType() == QCPAxis::stLinear
            && values->orientation() == Qt::Vertical && !values->rangeReversed() && mLineStyle == lsLine && mScatterStyle.isNone() && !antialiased() && mPen.widthF() <= 1
            && mPen.style() == Qt::SolidLine && mBrush.style() == Qt::NoBrush && selection().isEmpty()
            && keys->orientation() == Qt::Horizontal && !keys->rangeReversed()
            && !painter->modes().testFlag(QCPPainter::pmVectorized);
    }

    // The strokes and spans of the last draw, kept for their storage.
    std::vector<QLine> m_strokes;
    std::vector<QRect> m_spans;
};

// What QCPGraph::getValueRange gives for the keys its key axis shows, in
// one plain pass: the lowest and highest value that is not NaN; (0, 0) and
// not found when there is none.
QCPRange visibleValueRange(const QCPGraph &graph, bool &found)
{
    const QSharedPointer<QCPGraphDataContainer> data = graph.data();
    const QCPRange keys = graph.keyAxis()->range();
    const bool restricted = keys != QCPRange();
    auto it = restricted ? data->findBegin(keys.lower, false) : data->constBegin();
    const auto end = restricted ? data->findEnd(keys.upper, false) : data->constEnd();
    double lowest = 0;
    double highest = 0;
    found = false;
    for (; it != end; ++it) {
        const double value = it->value;
        if (std::isnan(value) || (restricted && (it->key < keys.lower || it->key > keys.upper)))
            continue;
        if (!found) {
            lowest = highest = value;
            found = true;
        } else if (value < lowest) {
            lowest = value;
        } else if (value > highest) {
            highest = value;
        }
    }
    return found ? QCPRange(lowest, highest) : QCPRange();
}

} // namespace

class ScrollPlotPrivate
{
public:
    void fitValueLabel();

    QCustomPlot *plot = nullptr;
    QSharedPointer<QCPAxisTickerDateTime> ticker;
    int windowLength = 30;
    int labelRoom = -1; // the axis height the label font was chosen for
};

// The value axis's label runs along the axis: in a strip too low for it the
// label gets a smaller font (down to 6 pt) rather than being cut at both
// ends. Chosen again only when the axis height changed.
void ScrollPlotPrivate::fitValueLabel()
{
    const int room = plot->axisRect()->height();
    if (room == labelRoom || room <= 0)
        return;
    labelRoom = room;
    QFont font = plot->font();
    const QString label = plot->yAxis->label();
    while (font.pointSizeF() > 6 && QFontMetricsF(font).horizontalAdvance(label) > room)
        font.setPointSizeF(std::max(6.0, font.pointSizeF() - 0.5));
    plot->yAxis->setLabelFont(font);
}

ScrollPlot::ScrollPlot(const QString &title, const QString &yLabel, QWidget *parent)
    : QWidget(parent), d_ptr(new ScrollPlotPrivate)
{
    Q_D(ScrollPlot);
    d->plot = new OpaquePlot(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(d->plot, 1);

    for (QCPAxis *axis : d->plot->axisRect()->axes())
        keepAxisPainting(axis);

    d->ticker = QSharedPointer<KeptLabelsDateTimeTicker>::create();
    // Fewer, wider steps: the two-line date-time labels of a half-width
    // plot otherwise run into each other.
    d->ticker->setTickCount(3);
    d->plot->xAxis->setTicker(d->ticker);
    d->plot->axisRect()->setupFullAxesBox(false);
    d->plot->yAxis->setLabel(yLabel);
    d->plot->yAxis->setRange(-1, 1);

    // The refresh hint then schedules a repaint instead of painting at once,
    // so that the plots replotted in one timer tick are painted together.
    d->plot->setPlottingHint(QCP::phImmediateRefresh, false);
    d->plot->setPlottingHint(QCP::phFastPolylines, true);
    // Its paint fills it with its opaque background: nothing behind it needs
    // painting first.
    d->plot->setAttribute(Qt::WA_OpaquePaintEvent);
    // Nothing is drawn on the overlay: one paint buffer instead of two.
    d->plot->layer(QStringLiteral("overlay"))->setMode(QCPLayer::lmLogical);

    d->plot->legend->setVisible(true);
    // addGraph gives each graph a legend item that keeps its size.
    d->plot->setAutoAddPlottableToLegend(false);
    d->plot->legend->setSelectableParts(QCPLegend::spItems);
    d->plot->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignLeft);

    d->plot->plotLayout()->insertRow(0);
    d->plot->plotLayout()->addElement(
        0, 0, new KeptSizeTextElement(d->plot, title, QFont(QStringLiteral("sans"), 10, 50, false)));

    connect(d->plot->xAxis, qOverload<const QCPRange &>(&QCPAxis::rangeChanged), d->plot->xAxis2,
            qOverload<const QCPRange &>(&QCPAxis::setRange));
    connect(d->plot->yAxis, qOverload<const QCPRange &>(&QCPAxis::rangeChanged), d->plot->yAxis2,
            qOverload<const QCPRange &>(&QCPAxis::setRange));
}

ScrollPlot::~ScrollPlot() = default;

void ScrollPlot::addGraph(const QString &name, const QColor &color)
{
    Q_D(ScrollPlot);
    // As addGraph makes one, on the default axes, with its legend item.
    auto *graph = new ColumnGraph(d->plot->xAxis, d->plot->yAxis);
    d->plot->legend->addItem(new KeptSizeLegendItem(d->plot->legend, graph));
    graph->setName(name);
    graph->setPen(QPen(color));
    // Thousands of points per graph, redrawn every few tens of ms: plain
    // lines cost a fraction of antialiased ones.
    graph->setAntialiased(false);
}

void ScrollPlot::setData(int graph, QSharedPointer<QCPGraphDataContainer> data)
{
    Q_D(ScrollPlot);
    if (graph < 0 || graph >= d->plot->graphCount())
        return;
    d->plot->graph(graph)->setData(data);
}

int ScrollPlot::plotDuration() const
{
    Q_D(const ScrollPlot);
    return d->windowLength;
}

void ScrollPlot::clear()
{
    Q_D(ScrollPlot);
    if (d->plot->graphCount() == 0)
        return;
    d->plot->graph(0)->setData(QVector<double>(), QVector<double>());
}

void ScrollPlot::setPlotDuration(double duration)
{
    Q_D(ScrollPlot);
    // Truncated towards zero, within what an int holds.
    if (std::isnan(duration))
        return;
    d->windowLength = static_cast<int>(std::clamp(duration, -2147483647.0, 2147483647.0));
}

void ScrollPlot::plot()
{
    Q_D(ScrollPlot);
    QCustomPlot *plot = d->plot;
    d->fitValueLabel();
    if (plot->graphCount() > 0) {
        // From the keys visible now, before the window moves.
        bool found = false;
        QCPGraph *first = plot->graph(0);
        QCPRange range = visibleValueRange(*first, found);
        double lower = range.lower;
        double upper = range.upper;
        for (int i = 1; i < plot->graphCount(); ++i) {
            range = visibleValueRange(*plot->graph(i), found);
            if (!found)
                continue;
            lower = std::min(lower, range.lower);
            upper = std::max(upper, range.upper);
        }
        plot->yAxis->setRange(lower - 0.1, upper + 0.1);

        // The window ends at graph 0's last point; nothing to follow while
        // graph 0 is empty.
        const QSharedPointer<QCPGraphDataContainer> data = first->data();
        if (!data->isEmpty()) {
            const double lastKey = (data->constEnd() - 1)->key;
            plot->xAxis->setRange(lastKey, d->windowLength, Qt::AlignRight);
        }
    }
    plot->replot(QCustomPlot::rpRefreshHint);
}

void ScrollPlot::newData(double x, double y, int plot)
{
    Q_D(ScrollPlot);
    if (plot < 0 || plot >= d->plot->graphCount())
        return;
    const QSharedPointer<QCPGraphDataContainer> data = d->plot->graph(plot)->data();
    data->add(QCPGraphData(x, y));
    data->removeBefore(x - d->windowLength);
}

} // namespace Veltrane
