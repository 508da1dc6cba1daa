#pragma once

#include <QColor>
#include <QIcon>
#include <QIconEngine>
#include <QObject>
#include <QString>

// How one icon-font glyph is drawn: font, code point, colours per icon mode
// and state, and size relative to the painted rectangle. The On fields apply
// to QIcon::On (a checked button) when set.
struct ZFontIconOptions
{
    ZFontIconOptions();

    QString family;
    QString style;
    QString familyOn;
    QString styleOn;
    uint code = 0;
    uint codeOn = 0;
    QColor color;
    QColor colorOn;
    QColor colorActive;
    QColor colorActiveOn;
    QColor colorDisabled;
    QColor colorSelected;
    double scaleFactor = 0.8;
    double scaleFactorOn = 0.0;
};

// Registry of the icon-font families and styles loaded into the application
// font database, and the factory of their glyph icons. GUI thread only.
class ZFontIcon : public QObject
{
    Q_OBJECT

public:
    // Loads a font file into the application font database; true when the
    // registry learnt at least one new style of its family.
    static bool addFont(const QString &fileName);

    // An icon of the options' glyph, its family and style resolved against
    // the registered ones; a null icon (after a warning) when that fails.
    static QIcon icon(const ZFontIconOptions &options);

    // The default options with family, style and code; colour and scale
    // replace the defaults only when the colour is valid and the scale > 0.
    static QIcon icon(const QString &family, const QString &style, uint code,
                      const QColor &color = QColor(), double scale = 0.0);

private:
    ZFontIcon() = default;
};

// Paints one glyph of a registered icon font at any size.
class ZFontIconEngine : public QIconEngine
{
public:
    explicit ZFontIconEngine(const ZFontIconOptions &options);
    ~ZFontIconEngine() override;

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QIconEngine *clone() const override;

private:
    ZFontIconOptions m_options;
};
