#pragma once

// Whether a window's texts fit: every visible label, button, tab, header
// section and group-box title shows its whole text, a switch button has room
// for both of its texts, icon-font glyphs are in the font their widget is
// matched to, and the window fits the operator's screen.

#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

class QWidget;

namespace Veltrane {
namespace Test {

// The operator's screen, and the title bar a window manager adds.
constexpr QSize OperatorScreen(1366, 768);
constexpr int TitleBarHeight = 30;

// One text that does not fit, or one shortened on purpose.
struct Misfit
{
    QString window;  // the window's name as the caller gave it
    QString path;    // the widget's object path below the window
    QString text;    // what it shows
    QString problem; // what is wrong, with the sizes

    QString toString() const;
};

struct FitReport
{
    QList<Misfit> misfits;
    // Texts the client shortens on purpose (the settings navigation elides
    // in the middle), with the reason; they do not fail.
    QList<Misfit> elided;

    bool fits() const { return misfits.isEmpty(); }
    QStringList lines() const;
};

// Checks the texts of every visible widget under window (window included).
FitReport checkTexts(const QWidget *window, const QString &name);

// Checks that window's default size (as it first showed) and its minimum
// size, each with a title bar, fit the operator's screen.
QList<Misfit> checkWindowSize(const QWidget *window, const QString &name, const QSize &defaultSize);

// Both of the above.
FitReport checkWindow(const QWidget *window, const QString &name, const QSize &defaultSize);

// "ControlWindow/viewArea/StandardView/RssiPanel/QGroupBox/GainWidget/SwitchButton[2]":
// class names without namespace, "#name" for named objects, "[n]" among
// siblings of the same class and name.
QString objectPath(const QWidget *widget, const QWidget *root);

} // namespace Test
} // namespace Veltrane
