/*
 * Measures whether the texts in a window fit the widgets that show them, and whether the window
 * fits the operator's screen. checkWindow() joins both results; visit() walks the visible widgets
 * from the window down and hands each to one Checker, which picks the test by widget class and
 * gathers the findings in a FitReport. Misfits are failures, while shortened navigation texts go
 * to a separate list. Sizes are read as they stand, so the window must be shown and laid out
 * first.
 */
#include "fitcheck.h"

#include "widgets/collapsiblebox.h"
#include "widgets/iconfont.h"
#include "widgets/switchbutton.h"

#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTabBar>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QToolButton>
#include <QtMath>

namespace Veltrane {
namespace Test {

namespace {

// Protected members reached through a pointer to member, which names them
// by an accessible derived class but calls them on the widget itself.
struct PushButtonAccess : QPushButton
{
    using QPushButton::initStyleOption;
};
struct GroupBoxAccess : QGroupBox
{
    using QGroupBox::initStyleOption;
};
struct TabBarAccess : QTabBar
{
    using QTabBar::tabSizeHint;
};
struct HeaderAccess : QHeaderView
{
    using QHeaderView::sectionSizeFromContents;
};

// The class name without its namespaces: "Veltrane::SwitchButton" gives "SwitchButton", and a name
// without colons is returned whole.
QString className(const QObject *object)
{
    const QString name = QString::fromLatin1(object->metaObject()->className());
    const int colons = name.lastIndexOf(QLatin1String("::"));
    return colons < 0 ? name : name.mid(colons + 2);
}

bool isIconFamily(const QString &family)
{
    for (const char *icons : {IconFont::FamilyFree, IconFont::FamilyBrands, IconFont::FamilyPro}) {
        if (family == QLatin1String(icons))
            return true;
    }
    return false;
}

// The private use area of the basic plane, and everything from U+F0000 up, which covers the two
// private use planes at the end of Unicode.
bool isPrivateUse(uint code)
{
    return (code >= 0xE000 && code <= 0xF8FF) || code >= 0xF0000;
}

QString codePoint(uint code)
{
    // Padded to at least four digits: 0xE5 gives U+00E5, while 0xF0001 keeps its five as U+F0001.
    return QStringLiteral("U+") + QString::number(code, 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

// What a text shows, on one line; icon-font glyphs as U+XXXX.
QString shown(const QString &text)
{
    const QString plain = Qt::mightBeRichText(text) ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
    QString result;
    // Goes by code points and not by QChar, so a glyph above U+FFFF, stored as a surrogate pair,
    // comes out as one code.
    for (const uint code : plain.toUcs4())
        result += isPrivateUse(code) ? codePoint(code) : QString::fromUcs4(&code, 1);
    // Turns line breaks and runs of spaces into single spaces, which keeps the report to one line
    // per misfit.
    return result.simplified();
}

// Holds the state of one walk over a window. The report grows with each check() and is read when
// the walk is over; the root is only pointed to, and must outlive the checker.
class Checker
{
public:
    Checker(const QWidget *root, const QString &name) : m_root(root), m_name(name) {}

    void check(const QWidget *widget)
    {
        // The first matching class decides, and a widget of no listed class is passed over. Its
        // children are still visited, as visit() does the walking.
        if (auto *label = qobject_cast<const QLabel *>(widget))
            checkLabel(label);
        else if (auto *button = qobject_cast<const QAbstractButton *>(widget))
            checkButton(button);
        else if (auto *tabs = qobject_cast<const QTabBar *>(widget))
            checkTabs(tabs);
        else if (auto *header = qobject_cast<const QHeaderView *>(widget))
            checkHeader(header);
        else if (auto *tree = qobject_cast<const CollapsibleBoxTreeWidget *>(widget))
            checkNavigationGroups(tree);
        else if (auto *list = qobject_cast<const CollapsibleListWidget *>(widget))
            checkNavigationEntries(list);
        // A group box matches none of the classes above, so its title is tested here.
        if (auto *group = qobject_cast<const QGroupBox *>(widget))
            checkGroupTitle(group);
    }

    FitReport report;

private:
    void fail(const QWidget *widget, const QString &text, const QString &problem)
    {
        report.misfits.append({m_name, objectPath(widget, m_root), shown(text), problem});
    }

    // Builds the common wording: needs(120, 96) gives "needs 120 px, is 96 px wide".
    static QString needs(int needed, int has, const char *dimension = "wide")
    {
        return QStringLiteral("needs %1 px, is %2 px %3").arg(needed).arg(has).arg(QLatin1String(dimension));
    }

    void checkLabel(const QLabel *label)
    {
        const QString text = label->text();
        // A label with a pixmap shows that and no text. ReturnByValue selects the overload that
        // returns a null pixmap when there is none.
        if (text.isEmpty() || !label->pixmap(Qt::ReturnByValue).isNull())
            return;
        checkGlyphs(label, text);
        if (label->wordWrap()) {
            // A wrapping label can trade width for height, so the question is how high the text
            // gets at the present width.
            const int height = label->heightForWidth(label->width());
            if (height > label->height())
                fail(label, text, QStringLiteral("wraps to %1 px high at %2 px wide, is %3 px high")
                                      .arg(height)
                                      .arg(label->width())
                                      .arg(label->height()));
            // Wrapping can't help a single word wider than the label, and the height test alone
            // may not notice it, so the width is tested on its own.
            const int word = label->minimumSizeHint().width();
            if (word > label->width())
                fail(label, text, QStringLiteral("its longest word ") + needs(word, label->width()));
        } else {
            // Without wrapping the text needs its full hint in both directions, and a label too
            // small in both is reported twice.
            const QSize hint = label->sizeHint();
            if (hint.width() > label->width())
                fail(label, text, needs(hint.width(), label->width()));
            if (hint.height() > label->height())
                fail(label, text, needs(hint.height(), label->height(), "high"));
        }
        checkClipping(label, text);
    }

    // The width a push button needs to show text: the text, its icon and
    // menu indicator and the style's margins, as its size hint counts them,
    // but without the minimum width a style gives every button with a text.
    static int pushButtonNeeds(const QPushButton *button, const QString &text)
    {
        QStyleOptionButton option;
        (button->*(&PushButtonAccess::initStyleOption))(&option);
        // The style adds its minimum width only for an option with a text. Left in, a short text
        // in a narrow button that holds it well would be reported.
        option.text.clear();
        // TextShowMnemonic leaves out the ampersand that marks a shortcut, which is not drawn.
        QSize content = QFontMetrics(button->font()).size(Qt::TextShowMnemonic, text);
        if (!button->icon().isNull()) {
            // The 4 px are the gap between icon and text that Qt's own size hint counts.
            content.rwidth() += option.iconSize.width() + 4;
            content.setHeight(qMax(content.height(), option.iconSize.height()));
        }
        // Has to come before the menu indicator is measured, as a style may derive its width from
        // the height of this rectangle.
        option.rect.setSize(content);
        if (button->menu())
            content.rwidth() += button->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &option, button);
        return button->style()->sizeFromContents(QStyle::CT_PushButton, &option, content, button).width();
    }

    void checkButton(const QAbstractButton *button)
    {
        const QString text = button->text();
        if (text.isEmpty())
            return;
        // Such a tool button draws only its icon; its text is not shown and needs no room.
        if (auto *tool = qobject_cast<const QToolButton *>(button);
            tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !tool->icon().isNull())
            return;
        checkGlyphs(button, text);
        if (auto *push = qobject_cast<const QPushButton *>(button)) {
            // A switch button changes its text when toggled, so it must have room for both. The
            // text shown now comes first, and one equal to it is not measured twice.
            QStringList texts{text};
            if (auto *toggle = qobject_cast<const SwitchButton *>(button)) {
                for (const QString &other : {toggle->onText(), toggle->offText()}) {
                    if (!texts.contains(other))
                        texts << other;
                }
            }
            for (const QString &each : qAsConst(texts)) {
                const int needed = pushButtonNeeds(push, each);
                // A text not shown at the moment is marked as "its other text", so that the reader
                // doesn't look for it on the screen.
                if (needed > push->width())
                    fail(push, each, (each == text ? QString() : QStringLiteral("its other text "))
                                         + needs(needed, push->width()));
            }
        } else {
            // For check boxes, radio buttons and the like the size hint already includes the
            // indicator.
            const int needed = button->sizeHint().width();
            if (needed > button->width())
                fail(button, text, needs(needed, button->width()));
        }
        checkClipping(button, text);
    }

    void checkTabs(const QTabBar *bar)
    {
        for (int i = 0; i < bar->count(); ++i) {
            if (!bar->isTabVisible(i))
                continue;
            const QString text = bar->tabText(i);
            const QRect rect = bar->tabRect(i);
            // The width the tab asks for, against the one it got: a bar short of room may squeeze
            // its tabs and elide their texts.
            const QSize hint = (bar->*(&TabBarAccess::tabSizeHint))(i);
            // On a bar at the left or right side the text runs along the tab's height, so heights
            // are compared there.
            const bool horizontal = bar->shape() == QTabBar::RoundedNorth || bar->shape() == QTabBar::RoundedSouth
                                    || bar->shape() == QTabBar::TriangularNorth
                                    || bar->shape() == QTabBar::TriangularSouth;
            const int needed = horizontal ? hint.width() : hint.height();
            const int has = horizontal ? rect.width() : rect.height();
            if (needed > has)
                fail(bar, text, QStringLiteral("tab %1 ").arg(i) + needs(needed, has, horizontal ? "wide" : "high"));
            // A tab may be wide enough and still be out of sight, so this is tested apart from its
            // size and can add a second misfit.
            if (!bar->rect().contains(rect))
                fail(bar, text, QStringLiteral("tab %1 lies outside the tab bar").arg(i));
        }
    }

    void checkHeader(const QHeaderView *header)
    {
        const QAbstractItemModel *model = header->model();
        if (!model)
            return;
        const bool horizontal = header->orientation() == Qt::Horizontal;
        // Counts logical indexes, so the section number in a report stays the same when the user
        // moves sections about.
        for (int logical = 0; logical < header->count(); ++logical) {
            if (header->isSectionHidden(logical))
                continue;
            const QString text = model->headerData(logical, header->orientation(), Qt::DisplayRole).toString();
            if (text.isEmpty())
                continue;
            const QSize hint = (header->*(&HeaderAccess::sectionSizeFromContents))(logical);
            const int needed = horizontal ? hint.width() : hint.height();
            // The size along the header: the width of a column's section, the height of a row's.
            const int has = header->sectionSize(logical);
            if (needed > has)
                fail(header, text, QStringLiteral("section %1 ").arg(logical)
                                       + needs(needed, has, horizontal ? "wide" : "high"));
            // In a vertical header the sections share the header's width, which sectionSize() does
            // not tell, so the text's width is tested against the header itself.
            if (!horizontal && hint.width() > header->width())
                fail(header, text, QStringLiteral("section %1 ").arg(logical) + needs(hint.width(), header->width()));
        }
    }

    void checkGroupTitle(const QGroupBox *group)
    {
        const QString title = group->title();
        if (title.isEmpty())
            return;
        QStyleOptionGroupBox option;
        (group->*(&GroupBoxAccess::initStyleOption))(&option);
        // The place where the style would draw the title, in the box's own coordinates.
        const QRect label = group->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
        // The start counts as well as the length: a title of 180 px from x = 30 ends beyond a box
        // 200 px wide.
        if (!group->rect().contains(label))
            fail(group, title, QStringLiteral("its title needs %1 px from x = %2, the box is %3 px wide")
                                   .arg(label.width())
                                   .arg(label.left())
                                   .arg(group->width()));
    }

    // The settings navigation elides its group titles and entries in the
    // middle; a shortened one is listed, not failed.
    void checkNavigationGroups(const CollapsibleBoxTreeWidget *tree)
    {
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *item = tree->topLevelItem(i);
            // The text gets 22 px less than the item's width.
            const int has = tree->visualItemRect(item).width() - 22;
            // Elided when wider by any fraction of a pixel.
            const int needed = qCeil(QFontMetricsF(tree->font()).horizontalAdvance(item->text(0)));
            if (needed > has)
                report.elided.append({m_name, objectPath(tree, m_root), item->text(0),
                                      needs(needed, has) + QStringLiteral(
                                          "; group titles of the settings navigation elide in the middle")});
        }
    }

    void checkNavigationEntries(const CollapsibleListWidget *list)
    {
        for (int row = 0; row < list->count(); ++row) {
            const QListWidgetItem *item = list->item(row);
            // An item can be wider than the viewport, and then only the part within the viewport
            // is seen.
            const int has = qMin(list->visualItemRect(item).width(), list->viewport()->width());
            // The hint comes from the list's delegate, so it includes what the delegate adds
            // around the text.
            const int needed = list->sizeHintForIndex(list->model()->index(row, 0)).width();
            if (needed > has)
                report.elided.append({m_name, objectPath(list, m_root), item->text(),
                                      needs(needed, has) + QStringLiteral(
                                          "; entries of the settings navigation elide in the middle")});
        }
    }

    // An icon-font glyph is drawn by the first of the widget's font families
    // that has it; that must be an icon font. A text font may hold another
    // character at the glyph's code point (DejaVu Sans has a Cyrillic letter
    // at U+F41C), and a glyph no family has comes from whatever font the
    // system falls back to.
    void checkGlyphs(const QWidget *widget, const QString &text)
    {
        const QFont font = widget->font();
        // The family the font was really matched to comes first, followed by the requested ones in
        // their order, without repeats.
        QStringList families{QFontInfo(font).family()};
        for (const QString &family : font.families()) {
            if (!families.contains(family))
                families << family;
        }
        for (const uint code : text.toUcs4()) {
            // Ordinary characters may come from any font; only private use codes are looked up.
            if (!isPrivateUse(code))
                continue;
            QString drawnBy;
            QString style;
            for (const QString &family : qAsConst(families)) {
                QFont exact(font);
                // The family list would take precedence over the single family set next, so it is
                // emptied first.
                exact.setFamilies({});
                exact.setFamily(family);
                // Without this Qt may fill gaps from other fonts, and the test below would no
                // longer speak for this one family.
                exact.setStyleStrategy(QFont::NoFontMerging);
                const QFontInfo info(exact);
                // Qt silently replaces a family that is not installed. Comparing the names keeps
                // the glyphs of the replacement from being credited to the missing family.
                if (info.family() == family && QFontMetrics(exact).inFontUcs4(code)) {
                    drawnBy = family;
                    style = info.styleName();
                    break;
                }
            }
            // Two different failures: no family has the glyph, or one has it that is not an icon
            // font. With DejaVu Sans ahead of the icon font, U+F41C is the second kind. A glyph
            // that occurs twice in the text is reported twice.
            if (drawnBy.isEmpty())
                fail(widget, text, QStringLiteral("glyph %1 is not in \"%2\", the font it is matched to")
                                       .arg(codePoint(code), families.join(QStringLiteral("\", \""))));
            else if (!isIconFamily(drawnBy))
                fail(widget, text, QStringLiteral("glyph %1 is drawn from \"%2\" %3, which is no icon font")
                                       .arg(codePoint(code), drawnBy, style));
        }
    }

    // A text widget cut off by an ancestor smaller than itself; the content
    // of a scroll area may lie outside its viewport.
    void checkClipping(const QWidget *widget, const QString &text)
    {
        // The root has nothing above it that matters here, so the loop does not start for it.
        for (const QWidget *ancestor = widget->parentWidget(); ancestor && widget != m_root;
             ancestor = ancestor->parentWidget()) {
            // The walk ends at a viewport, since scrolling can bring the content into view.
            // Containers between the widget and the viewport have been tested by then. The first
            // condition also guards the cast when the ancestor has no parent.
            if (qobject_cast<const QAbstractScrollArea *>(ancestor->parentWidget())
                && ancestor == static_cast<const QAbstractScrollArea *>(ancestor->parentWidget())->viewport())
                return;
            // The widget's whole area in the ancestor's coordinates; a negative x or y means that
            // it sticks out at the left or top.
            const QRect rect(widget->mapTo(ancestor, QPoint(0, 0)), widget->size());
            if (!ancestor->rect().contains(rect)) {
                fail(widget, text, QStringLiteral("cut off by %1 (%2 x %3 at %4, %5 in a %6 x %7 area)")
                                       .arg(objectPath(ancestor, m_root))
                                       .arg(rect.width())
                                       .arg(rect.height())
                                       .arg(rect.x())
                                       .arg(rect.y())
                                       .arg(ancestor->width())
                                       .arg(ancestor->height()));
                // The nearest ancestor that cuts the widget off is enough; those further up would
                // mostly repeat the finding.
                return;
            }
            if (ancestor == m_root)
                return;
        }
    }

    const QWidget *m_root;
    QString m_name;
};

// Parents are checked before their children, so the report follows the order of the widget tree.
void visit(const QWidget *widget, Checker &checker)
{
    checker.check(widget);
    for (const QObject *child : widget->children()) {
        auto *childWidget = qobject_cast<const QWidget *>(child);
        // isVisible() is false below a hidden parent, so in a window not shown only the window
        // itself is checked. Child windows such as dialogs are left out, as they are not laid out
        // inside this one.
        if (childWidget && childWidget->isVisible() && !childWidget->isWindow())
            visit(childWidget, checker);
    }
}

} // namespace

QString Misfit::toString() const
{
    // All four are filled in by one call, so a "%1" within a shown text is not taken for a
    // placeholder.
    return QStringLiteral("%1: %2 \"%3\": %4").arg(window, path, text, problem);
}

// Only the misfits; the elided navigation texts have to be read from the report itself.
QStringList FitReport::lines() const
{
    QStringList result;
    for (const Misfit &misfit : misfits)
        result << misfit.toString();
    return result;
}

// Names a widget by the way down from the root, as in "QWidget/QGroupBox#limits/QLabel[2]". If the
// root is not among its parents, the path starts at the topmost widget.
QString objectPath(const QWidget *widget, const QWidget *root)
{
    QStringList parts;
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        QString part = className(w);
        if (!w->objectName().isEmpty())
            part += QLatin1Char('#') + w->objectName();
        if (const QWidget *parent = w->parentWidget(); parent && w != root) {
            int same = 0;
            int index = 0;
            // Siblings of the same class and object name would get equal paths, so they are
            // numbered from 1 in child order, hidden ones included. The second of three unnamed
            // labels becomes "QLabel[2]"; a lone one gets no number.
            for (const QObject *sibling : parent->children()) {
                if (!sibling->isWidgetType() || sibling->metaObject() != w->metaObject()
                    || sibling->objectName() != w->objectName())
                    continue;
                ++same;
                if (sibling == w)
                    index = same;
            }
            if (same > 1)
                part += QStringLiteral("[%1]").arg(index);
        }
        // The walk goes upwards, so each part is put in front of those already found.
        parts.prepend(part);
        if (w == root)
            break;
    }
    return parts.join(QLatin1Char('/'));
}

FitReport checkTexts(const QWidget *window, const QString &name)
{
    Checker checker(window, name);
    visit(window, checker);
    return checker.report;
}

QList<Misfit> checkWindowSize(const QWidget *window, const QString &name, const QSize &defaultSize)
{
    QList<Misfit> misfits;
    auto tooLarge = [](const QSize &size) {
        // The title bar adds to the height only. A window that fills the screen exactly still
        // fits.
        return size.width() > OperatorScreen.width() || size.height() + TitleBarHeight > OperatorScreen.height();
    };
    auto problem = [](const char *which, const QSize &size) {
        return QStringLiteral("%1 size %2 x %3 with a %4 px title bar exceeds the %5 x %6 screen")
            .arg(QLatin1String(which))
            .arg(size.width())
            .arg(size.height())
            .arg(TitleBarHeight)
            .arg(OperatorScreen.width())
            .arg(OperatorScreen.height());
    };
    const QString path = objectPath(window, window);
    if (tooLarge(defaultSize))
        misfits.append({name, path, window->windowTitle(), problem("default", defaultSize)});
    // The larger of the two in each direction: a set minimum of 400 x 0 and a hint of 300 x 200
    // give 400 x 200. A widget without a hint reports -1 x -1, which changes nothing.
    const QSize minimum = window->minimumSize().expandedTo(window->minimumSizeHint());
    if (tooLarge(minimum))
        misfits.append({name, path, window->windowTitle(), problem("minimum", minimum)});
    return misfits;
}

FitReport checkWindow(const QWidget *window, const QString &name, const QSize &defaultSize)
{
    FitReport report = checkTexts(window, name);
    // Puts the findings on the window's size ahead of those on its texts; the list of elided texts
    // stays as it was.
    report.misfits = checkWindowSize(window, name, defaultSize) + report.misfits;
    return report;
}

} // namespace Test
} // namespace Veltrane
