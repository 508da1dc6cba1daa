/*
 * Compares a long-lived group box, driven through a series of changes, with a newly made one given
 * the same changes, to show that it never keeps an outdated picture. Each test supplies a list of
 * changes, and one helper applies them in order and compares screen images after each. The changes
 * add up, so a step may depend on those before it.
 */
#include "pixels.h"
#include "qtprinters.h"

#include "widgets/cachedgroupbox.h"
#include "widgets/repolish.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QPointer>
#include <QHBoxLayout>

#include <functional>
#include <memory>
#include <vector>
#include <QVariant>

using namespace Veltrane;
using namespace Veltrane::Test;

namespace {

// One step of a series. The function runs once on the driven box and again on every later fresh
// box, so it must give the same result when replayed.
struct Change
{
    const char *name;
    std::function<void(QGroupBox *)> apply;
};

// The box starts without a parent. Its fixed size keeps the layout from giving two boxes different
// sizes, which would make their images differ.
QGroupBox *makeBox()
{
    auto *box = new CachedGroupBox(QStringLiteral("Elevation"));
    box->setFixedSize(180, 90);
    return box;
}

// The group box as the screen shows it.
QImage shown(QGroupBox *box)
{
    settlesToFullPaint(*box->window());
    // The geometry is relative to the parent, so this crop is right only for a box placed directly
    // in the window.
    return onScreen(*box->window()).copy(box->geometry());
}

// Drives a group box through the changes in a window whose style sheet has
// rules that select on a dynamic property, comparing it after each with a
// fresh one beside it given the changes so far.
void expectLooksAsFresh(const std::vector<Change> &changes)
{
    QWidget window;
    window.setStyleSheet(QStringLiteral("QGroupBox[look=\"framed\"] { border: 3px solid rgb(200, 40, 40); "
                                        "} "
                                        "QGroupBox[look=\"framed\"]::title { color: rgb(20, 90, 200); }"));
    auto *layout = new QHBoxLayout(&window);
    const QPointer<QGroupBox> driven = makeBox();
    layout->addWidget(driven);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (size_t i = 0; i < changes.size(); ++i) {
        SCOPED_TRACE(changes[i].name);
        // Ends the run if a change destroyed the box, before it is used again.
        ASSERT_TRUE(driven);
        const QImage before = shown(driven);
        changes[i].apply(driven);
        QApplication::processEvents();
        const QImage after = shown(driven);
        // Every change shows: a plain group box draws it too.
        EXPECT_NE(after, before);

        // Deleted at the end of each round, which also takes it out of the window, so only one
        // fresh box stands beside the driven one.
        std::unique_ptr<QGroupBox> fresh(makeBox());
        // Joining the layout gives the box its window, which has to come before the changes: one
        // of them edits the window's style sheet.
        layout->addWidget(fresh.get());
        for (size_t j = 0; j <= i; ++j)
            changes[j].apply(fresh.get());
        // The window was already visible when the box joined it, so the box is shown explicitly.
        fresh->show();
        QApplication::processEvents();
        EXPECT_EQ(shown(driven), shown(fresh.get()));
    }
}

} // namespace

TEST(CachedGroupBox, FollowsWhatItsStyleDrawsFrom)
{
    // Order matters here: the unchecked step has an effect only because the box was made
    // checkable, and so checked, just before.
    expectLooksAsFresh({
        {"a new title", [](QGroupBox *box) { box->setTitle(QStringLiteral("Azimuth Input Control")); }},
        {"the title on the right", [](QGroupBox *box) { box->setAlignment(Qt::AlignRight); }},
        {"the title centred", [](QGroupBox *box) { box->setAlignment(Qt::AlignHCenter); }},
        {"checkable", [](QGroupBox *box) { box->setCheckable(true); }},
        {"unchecked", [](QGroupBox *box) { box->setChecked(false); }},
        {"another size", [](QGroupBox *box) { box->setFixedSize(170, 100); }},
        {"another font",
         [](QGroupBox *box) {
             QFont font = box->font();
             font.setBold(true);
             box->setFont(font);
         }},
        {"another palette",
         [](QGroupBox *box) {
             QPalette palette = box->palette();
             palette.setColor(QPalette::WindowText, QColor(0, 120, 0));
             box->setPalette(palette);
         }},
        {"disabled", [](QGroupBox *box) { box->setEnabled(false); }},
    });
}

TEST(CachedGroupBox, FollowsTheStyleSheetsRules)
{
    expectLooksAsFresh({
        {"a rule its property selects, repolished",
         [](QGroupBox *box) {
             // Qt does not apply property selectors again when a dynamic property changes, hence
             // the repolish that follows.
             box->setProperty("look", QStringLiteral("framed"));
             repolish(box);
             box->update();
         }},
        {"the rule changed in the window's style sheet",
         [](QGroupBox *box) {
             // The text must match the colour in the helper's style sheet exactly. Replaying it
             // for a fresh box finds nothing left to replace and sets the same sheet again.
             box->window()->setStyleSheet(box->window()->styleSheet().replace(QStringLiteral("rgb(200, 40, 40)"),
                                                                             QStringLiteral("rgb(40, 160, 40)")));
         }},
        {"the property gone, repolished",
         [](QGroupBox *box) {
             // Setting an invalid variant removes a dynamic property, so the selector stops
             // matching.
             box->setProperty("look", QVariant());
             repolish(box);
             box->update();
         }},
    });
}
