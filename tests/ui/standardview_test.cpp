#include "support/clienttest.h"
#include "uitest.h"

#include "state/inputmanager.h"
#include "ui/camerapanel.h"
#include "ui/inputmodepanel.h"
#include "ui/slavepanel.h"
#include "ui/standardview.h"
#include "ui/trackchannelpanel.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QtTest/QTest>

using namespace Veltrane;
using namespace Veltrane::Test;

namespace {

class StandardViewTest : public ClientTest
{
protected:
    StandardViewTest() : rightStack(view.findChild<QStackedWidget *>(QStringLiteral("rightPanelStack")))
    {
    }

    QWidget *shownPage() const { return rightStack ? rightStack->currentWidget() : nullptr; }

    // The row, column and row span of the grid cell that holds widget.
    std::vector<int> cellOf(QWidget *widget) const
    {
        auto *grid = qobject_cast<QGridLayout *>(view.layout());
        if (!grid || !widget)
            return {};
        for (int i = 0; i < grid->count(); ++i) {
            QLayoutItem *item = grid->itemAt(i);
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

    QGroupBox *group(const QString &title) const
    {
        for (QGroupBox *box : view.findChildren<QGroupBox *>()) {
            if (box->title() == title)
                return box;
        }
        ADD_FAILURE() << "no group " << title.toStdString();
        return nullptr;
    }

    StandardView view{appData};
    QStackedWidget *rightStack;
};

} // namespace

TEST_F(StandardViewTest, NewViewShowsTheTrackChannelPage)
{
    ASSERT_NE(rightStack, nullptr);
    EXPECT_EQ(shownPage(), onlyChild<TrackChannelPanel>(&view));
    // The pages stay in settings-id order.
    ASSERT_EQ(rightStack->count(), 3);
    EXPECT_EQ(rightStack->widget(0), onlyChild<SlavePanel>(&view));
    EXPECT_EQ(rightStack->widget(1), onlyChild<TrackChannelPanel>(&view));
    EXPECT_EQ(rightStack->widget(2), onlyChild<CameraPanel>(&view));
}

TEST_F(StandardViewTest, RightHandPageFollowsTheSettingsButtons)
{
    QWidget *const slave = onlyChild<SlavePanel>(&view);
    QWidget *const track = onlyChild<TrackChannelPanel>(&view);
    QWidget *const camera = onlyChild<CameraPanel>(&view);
    struct Step
    {
        int id;
        QWidget *shown;
    };
    const Step steps[] = {
        {AxisModePanel::SI_Camera, camera},
        {AxisModePanel::SI_Search, camera},     // its panel is absent
        {AxisModePanel::SI_Designates, camera}, // so is this one
        {7, camera},
        {-1, camera},
        {AxisModePanel::SI_Slave, slave},
        {AxisModePanel::SI_TrackChannel, track},
        {2, track},
    };
    for (const Step &step : steps) {
        view.onUpdateRightPanel(static_cast<AxisModePanel::SettingsId>(step.id));
        EXPECT_EQ(shownPage(), step.shown) << "id " << step.id;
    }
}

TEST_F(StandardViewTest, CentreStackStaysOnItsFirstPage)
{
    auto *centre = view.findChild<QStackedWidget *>(QStringLiteral("centerPanelStack"));
    ASSERT_NE(centre, nullptr);
    for (const QVariant &panel : {QVariant(1), QVariant(-3), QVariant()}) {
        QPushButton sender;
        sender.setProperty("panel", panel);
        QObject::connect(&sender, &QPushButton::clicked, &view, &StandardView::onUpdateCenterPanel);
        sender.click();
        EXPECT_EQ(centre->currentIndex(), centre->count() > 0 ? 0 : -1);
    }
    view.onUpdateCenterPanel(); // no sender
    EXPECT_EQ(centre->currentIndex(), centre->count() > 0 ? 0 : -1);
}

TEST_F(StandardViewTest, ElevationOnTheLeftAndAzimuthOnTheRight)
{
    QGroupBox *elevation = group(QStringLiteral("Elevation Input Control"));
    QGroupBox *azimuth = group(QStringLiteral("Azimuth Input Control"));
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
