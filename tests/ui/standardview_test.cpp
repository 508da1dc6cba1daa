/*
 * Checks where the standard view puts its panels, how its stacked pages switch, and when its
 * instruments repaint. Most tests find widgets by object name, type or property in a view the
 * fixture builds afresh, then compare stack indexes, grid cells and button states, setting the
 * input modes or the status directly on the models where needed. The last test goes through the
 * fake controller instead: it registers the status service, scripts the stream, connects, and only
 * then pushes statuses, counting the azimuth dial's paints and the frame clock's ticks up to the
 * loss of the link.
 */
#include "support/clienttest.h"
#include "uitest.h"

#include "rpc/clientchannel.h"
#include "rpc/statusclientservice.h"
#include "state/guipacing.h"
#include "state/inputmanager.h"
#include "state/statusmodel.h"
#include "ui/axisdialpanel.h"
#include "ui/axismodepanel.h"
#include "ui/camerapanel.h"
#include "ui/designatespanel.h"
#include "ui/inputmodepanel.h"
#include "ui/rssipanel.h"
#include "ui/searchpanel.h"
#include "ui/slavepanel.h"
#include "ui/standardview.h"
#include "ui/trackchannelpanel.h"
#include "widgets/dial.h"
#include "widgets/dialneedle.h"
#include "widgets/frameclock.h"

#include "nv-status.pb.h"

#include <QElapsedTimer>
#include <QGridLayout>
#include <QGroupBox>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QtTest/QTest>

#include <memory>

using namespace Veltrane;
using namespace Veltrane::Test;
namespace StatusProto = Veltrane::Norvastile::Proto::Status;

namespace {

// Counts the paints a widget gets.
class PaintCount : public QObject
{
public:
    // The widget must not be null. Qt drops the filter when either object is destroyed, so neither
    // has to outlive the other.
    explicit PaintCount(QWidget *widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        count += event->type() == QEvent::Paint;
        // False passes the event on, so the widget still paints itself; true would swallow the
        // very paint being counted.
        return false;
    }
    int count = 0;
};

class StandardViewTest : public ClientTest
{
protected:
    // Only looks the stack up: a constructor cannot end the test, so a missing stack stays null
    // here and is caught by the tests and by shownPage().
    StandardViewTest() : rightStack(view.findChild<QStackedWidget *>(QStringLiteral("rightPanelStack")))
    {
    }

    QWidget *shownPage() const { return rightStack ? rightStack->currentWidget() : nullptr; }

    // The row, column and row span of the grid cell that holds widget.
    std::vector<int> cellOf(QWidget *widget) const
    {
        // Null when the view's layout is no grid. The empty result then differs from any expected
        // cell, so the comparison fails instead of the test crashing.
        auto *grid = qobject_cast<QGridLayout *>(view.layout());
        if (!grid || !widget)
            return {};
        for (int i = 0; i < grid->count(); ++i) {
            QLayoutItem *item = grid->itemAt(i);
            // The widget is either the cell's own or a direct item of a layout nested in the cell.
            // indexOf() gives -1 for a widget it does not hold, and does not look into deeper
            // layouts.
            const bool holds = item->widget() == widget ||
                               (item->layout() && item->layout()->indexOf(widget) >= 0);
            if (holds) {
                int row, column, rowSpan, columnSpan;
                grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
                return {row, column, rowSpan};
            }
        }
        return {};
    }

    // Takes the first box whose title matches exactly. A missing one is recorded as a failure, but
    // the test goes on with null, which cellOf() accepts.
    QGroupBox *group(const QString &title) const
    {
        for (QGroupBox *box : view.findChildren<QGroupBox *>()) {
            if (box->title() == title)
                return box;
        }
        ADD_FAILURE() << "no group " << title.toStdString();
        return nullptr;
    }

    // Must stay declared before rightStack: members are initialised in the order of declaration,
    // and rightStack is looked up inside the view.
    StandardView view{appData};
    QStackedWidget *rightStack;
};

} // namespace

TEST_F(StandardViewTest, NewViewShowsTheTrackChannelPage)
{
    ASSERT_NE(rightStack, nullptr);
    EXPECT_EQ(shownPage(), onlyChild<TrackChannelPanel>(&view));
    // Page index equals the settings id.
    ASSERT_EQ(rightStack->count(), 5);
    EXPECT_EQ(rightStack->widget(AxisModePanel::SI_Designates), onlyChild<DesignatesPanel>(&view));
    EXPECT_EQ(rightStack->widget(AxisModePanel::SI_Slave), onlyChild<SlavePanel>(&view));
    EXPECT_EQ(rightStack->widget(AxisModePanel::SI_Search), onlyChild<SearchPanel>(&view));
    EXPECT_EQ(rightStack->widget(AxisModePanel::SI_TrackChannel), onlyChild<TrackChannelPanel>(&view));
    EXPECT_EQ(rightStack->widget(AxisModePanel::SI_Camera), onlyChild<CameraPanel>(&view));
    auto *left = view.findChild<QStackedWidget *>(QStringLiteral("leftPanelStack"));
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->currentWidget(), onlyChild<RssiPanel>(&view));
}

TEST_F(StandardViewTest, ModePanelSettingsButtonsSwitchTheRightHandPage)
{
    auto *mode = onlyChild<AxisModePanel>(&view);
    ASSERT_NE(mode, nullptr);
    // A button without a sid property reads as 0, which is one of the ids asked for, so the
    // control property has to match as well.
    const auto settingsButton = [&](int sid) -> QPushButton * {
        for (QPushButton *b : mode->findChildren<QPushButton *>()) {
            if (b->property("control") == "modesetting" && b->property("sid").toInt() == sid)
                return b;
        }
        return nullptr;
    };
    for (int id = 0; id < 5; ++id) {
        QTest::mouseClick(settingsButton(id), Qt::LeftButton);
        EXPECT_EQ(rightStack->currentIndex(), id);
    }
    // Unknown ids leave the page as it is.
    view.onUpdateRightPanel(static_cast<AxisModePanel::SettingsId>(7));
    // 4 is what the loop's last click left; 7 and -1 lie beyond the two ends of the five pages.
    EXPECT_EQ(rightStack->currentIndex(), 4);
    view.onUpdateRightPanel(static_cast<AxisModePanel::SettingsId>(-1));
    EXPECT_EQ(rightStack->currentIndex(), 4);
}

TEST_F(StandardViewTest, ModePanelNeverShowsItsDesignateButton)
{
    // A child of a hidden window is never visible, so without showing the view the last check
    // would pass whatever the panel did.
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    auto *mode = onlyChild<AxisModePanel>(&view);
    EXPECT_EQ(mode->property("panel").toInt(), 1);
    // A copy of the model's status, not an empty one: mutable_axis() indexes entries that must
    // already exist, and a new message has none.
    Norvastile::Proto::Status::Status status = appData->statusModel()->status();
    status.set_time(1000);
    status.mutable_axis(Az)->set_modeactive(AOM_Manual);
    status.mutable_axis(El)->set_modeactive(AOM_Manual);
    appData->statusModel()->onStatus(status);
    EXPECT_FALSE(buttonWithText(mode, QStringLiteral("Designate"))->isVisible());
}

TEST_F(StandardViewTest, CentreStackKeepsTheModePanel)
{
    auto *centre = view.findChild<QStackedWidget *>(QStringLiteral("centerPanelStack"));
    ASSERT_NE(centre, nullptr);
    ASSERT_EQ(centre->count(), 1);
    EXPECT_EQ(centre->currentWidget(), onlyChild<AxisModePanel>(&view));
    // An index past the only page, a negative one, and an invalid QVariant, which leaves the
    // property unset: none may move the stack off index 0. The button lives for one round, and its
    // connection ends with it.
    for (const QVariant &panel : {QVariant(1), QVariant(-3), QVariant()}) {
        QPushButton sender;
        sender.setProperty("panel", panel);
        QObject::connect(&sender, &QPushButton::clicked, &view, &StandardView::onUpdateCenterPanel);
        sender.click();
        EXPECT_EQ(centre->currentIndex(), 0);
    }
}

TEST_F(StandardViewTest, ElevationOnTheLeftAndAzimuthOnTheRight)
{
    QGroupBox *elevation = group(QStringLiteral("Elevation Input Control"));
    QGroupBox *azimuth = group(QStringLiteral("Azimuth Input Control"));
    // Read as row, column, row span: elevation is in row 2 below the left stack, azimuth in row 2
    // below the right one, and the centre stack at {1, 1, 2} runs down between them through both
    // rows.
    EXPECT_EQ(cellOf(elevation), std::vector<int>({2, 0, 1}));
    EXPECT_EQ(cellOf(azimuth), std::vector<int>({2, 2, 1}));
    EXPECT_EQ(cellOf(view.findChild<QStackedWidget *>(QStringLiteral("leftPanelStack"))),
              std::vector<int>({1, 0, 1}));
    EXPECT_EQ(cellOf(view.findChild<QStackedWidget *>(QStringLiteral("centerPanelStack"))),
              std::vector<int>({1, 1, 2}));
    EXPECT_EQ(cellOf(rightStack), std::vector<int>({1, 2, 1}));

    // Each input panel serves the axis its title names.
    appData->inputManager()->setInput(El, AIM_HandwheelVel);
    appData->inputManager()->setInput(Az, AIM_ArrowKeyVel);
    ASSERT_TRUE(elevation && azimuth);
    EXPECT_TRUE(buttonWithText(elevation, QStringLiteral("HW Velocity"))->isChecked());
    EXPECT_TRUE(buttonWithText(azimuth, QStringLiteral("JS Velocity"))->isChecked());
}

// The instruments repaint after the statuses that move them, and nothing
// ticks or repaints while nothing comes; the link lost shows at once.
TEST_F(StandardViewTest, InstrumentsRepaintWhatComesAndTickNotWhileNothingDoes)
{
    const std::string statusPath = path("Status", "GetStatus");
    addService<StatusClientService>();
    fake.eventStream(statusPath);
    view.resize(1000, 700);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_TRUE(connectAndWait());
    ASSERT_TRUE(restartStreamsAndWait(statusPath));

    // The dial panels share one type, so the azimuth one is told apart by the titled group it sits
    // in.
    AxisDialPanel *azimuth = nullptr;
    for (AxisDialPanel *panel : view.findChildren<AxisDialPanel *>()) {
        if (group(QStringLiteral("Azimuth"))->isAncestorOf(panel))
            azimuth = panel;
    }
    ASSERT_TRUE(azimuth);
    const QPointer<Dial> dial = azimuth->dial();
    PaintCount paints(dial);
    // The clock the panels tick on, seen from here.
    QObject context;
    int ticks = 0;
    FrameClock::connect(33, &context, [&ticks] { ++ticks; });
    // The time grows with the position, so a later push is also a newer status: 10 gives
    // 1700000010000 and 20 gives 1700000020000. The second axis entry stays at its defaults; only
    // the first one moves.
    auto push = [&](double position) {
        StatusProto::Status status;
        status.set_time(1700000000000 + qint64(position * 1000));
        status.add_axis()->set_positionactual(position);
        status.add_axis();
        fake.push(statusPath, status);
    };

    push(10);
    // The angle shows that the status is in, the cleared change flag that the needle has nothing
    // left to draw. Waiting for the angle alone could let a late paint into the count below.
    ASSERT_TRUE(waitUntil([&] { return dial->needle(1)->angle() == 10 && !dial->needle(1)->isChanged(); }));

    // Nothing comes but the ticks of a clock the test drives: the
    // instruments' clock ticks after each (something was handled), and
    // nothing repaints. Counted from its second tick, so that what the
    // status left to do is done.
    auto drive = std::make_unique<DrivenClock>(100);
    ASSERT_TRUE(drive->waitForTicks(2));
    const int painted = paints.count;
    const int ticked = ticks;
    QElapsedTimer span;
    span.start();
    ASSERT_TRUE(drive->waitForTicks(8));
    // Read before the reset destroys the clock, and less the two ticks that passed before the
    // counts were taken.
    const int driven = drive->ticks() - 2;
    drive.reset();
    EXPECT_EQ(paints.count, painted);
    // Never on its own: at most one tick for each of the test's, and for
    // each of the program's own timers (the link's poll, once a second; the
    // devices' idle poll).
    const qint64 spanMs = span.elapsed();
    // The divisions round down, so each timer gets one tick more than the whole periods in the
    // span: in 700 ms the link's poll may account for 700 / 1000 + 1 = 1.
    EXPECT_LE(ticks - ticked, driven + (spanMs / 1000 + 1) + (spanMs / GuiPacing::IdleDevicePollMs + 1) + 1);

    // The next status repaints the moved needle.
    push(20);
    ASSERT_TRUE(waitUntil([&] { return paints.count > painted; }));
    EXPECT_EQ(dial->needle(1)->angle(), 20);
    EXPECT_FALSE(dial->needle(1)->isChanged());

    // The link lost: no number, painted.
    const int beforeLoss = paints.count;
    fake.stop();
    ASSERT_TRUE(waitUntil([&] { return !appData->channel()->isConnected(); }));
    EXPECT_TRUE(waitUntil([&] { return paints.count > beforeLoss && !dial->needle(1)->isChanged(); }));
    EXPECT_FALSE(dial->needle(1)->isKnown());
}
