// The settings dialog and view with their pages: which entries it offers,
// when it creates pages, the header and the selection across groups.
#include "settingstest.h"
#include "support/clientsession.h"

#include "rpc/statusclientservice.h"
#include "rpc/systemclientservice.h"
#include "services/motionclientservice.h"
#include "settings/axishardwarepanel.h"
#include "settings/axismissionpanel.h"
#include "settings/errormetersettingspanel.h"
#include "settings/joystickpanel.h"
#include "settings/locationpanel.h"
#include "settings/settingsdialog.h"

#include "nv-system.pb.h"

#include <QDoubleSpinBox>
#include <QListWidget>
#include <QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace Veltrane;
using namespace Veltrane::Test;
namespace Auth = Veltrane::Norvastile::Proto::Auth;
namespace SystemProto = Veltrane::Norvastile::Proto::System;

namespace {

// Checks which entries the settings dialog lists, when its pages are created and how the selection
// moves between the groups, all against a fake controller. The fixture adds the client services,
// connects and logs in as an operator before a test body runs. Tests switch pages either with
// setCurrentIndex or with real mouse clicks on the group lists, then compare the header, the
// current page and the number of pages. A test that depends on a latitude scripts the reply before
// it opens the location page, because opening that page reads it.
class SettingsViewTest : public ClientTest
{
protected:
    SettingsViewTest()
    {
        // Kept in a member because loginAs needs this service once the connection is up.
        auth = addService<AuthClientService>();
        addService<MotionClientService>();
        addService<StatusClientService>();
        addService<SystemClientService>();
        EXPECT_TRUE(connectAndWait());
        EXPECT_TRUE(loginAs(fake, *auth, Auth::USER_ROLE_OPERATE));
    }

    void scriptLatitude(double lat)
    {
        SystemProto::GetLocationReply reply;
        reply.mutable_status()->set_code(Success);
        reply.mutable_location()->set_lat(lat);
        fake.reply(path("System", "GetLocation"), reply);
    }

    // The group list whose first entry is text.
    static QListWidget *listStartingWith(const QWidget *root, const QString &text)
    {
        // Lists are told apart by their first entry because other texts repeat: "Azimuth" stands
        // in both the mission and the hardware group, but the hardware list starts with "General".
        // The count check comes first, since item(0) of an empty list is null.
        for (QListWidget *list : root->findChildren<QListWidget *>()) {
            if (list->count() > 0 && list->item(0)->text() == text)
                return list;
        }
        // Records a failure without ending the test, so callers that go on to use the list assert
        // that it isn't null.
        ADD_FAILURE() << "no list starting with " << text.toStdString();
        return nullptr;
    }

    static QStringList entries(const QListWidget *list)
    {
        QStringList texts;
        for (int row = 0; row < list->count(); ++row)
            texts << list->item(row)->text();
        return texts;
    }

    // Clicks the entry text of list.
    static void click(QListWidget *list, const QString &text)
    {
        const QList<QListWidgetItem *> items = list->findItems(text, Qt::MatchExactly);
        // An ASSERT in a helper returns from the helper only. With a missing or doubled entry the
        // test is marked as failed, but its body carries on without the click.
        ASSERT_EQ(items.size(), 1);
        // The item must be scrolled into view first, otherwise its rectangle may lie outside the
        // viewport and the click would miss it.
        list->scrollToItem(items.front());
        // The click goes to the viewport because visualItemRect gives viewport coordinates and the
        // viewport is the widget that receives the mouse events.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(items.front()).center());
    }

    QSharedPointer<AuthClientService> auth;
};

TEST_F(SettingsViewTest, OffersTheEntriesThatHaveAPageInListOrder)
{
    SettingsDialog dialog(appData, SettingsView::PI_ErrorMeter);
    QListWidget *client = listStartingWith(&dialog, "Error Meter");
    QListWidget *mission = listStartingWith(&dialog, "Azimuth");
    ASSERT_TRUE(client && mission);
    // The client group is compared as a whole, while the mission group below only has to contain
    // four entries, so it may list more of those in the order list.
    EXPECT_EQ(entries(client), (QStringList{"Error Meter", "Arrow Keys", "Hand Wheels", "Joystick"}));
    EXPECT_TRUE(entries(mission).startsWith("Azimuth"));
    for (const char *text : {"Azimuth", "Elevation", "Location", "Status"})
        EXPECT_TRUE(entries(mission).contains(QLatin1String(text))) << text;
    // Listed entries keep the list order, whatever else is listed.
    const QStringList order{"Azimuth", "Elevation", "Designates", "Location", "Receivers", "Slaving", "Status", "Track"};
    // Starting at -1 lets "Azimuth", at position 0, pass. Azimuth, Elevation, Location and Status
    // give 0, 1, 3 and 6, which rises at each step. A repeated entry fails because the comparison
    // is strict, and an unknown one fails because indexOf gives -1.
    int last = -1;
    for (const QString &text : entries(mission)) {
        EXPECT_GT(order.indexOf(text), last) << text.toStdString();
        last = order.indexOf(text);
    }
    // Each entry's row differs from its panel index once entries are left out, so the item carries
    // the index in Qt::UserRole.
    EXPECT_EQ(mission->item(entries(mission).indexOf("Elevation"))->data(Qt::UserRole).toInt(),
              SettingsView::PI_ElevationMission);
}

TEST_F(SettingsViewTest, OpeningAtTheLocationCreatesTwoPages)
{
    scriptLatitude(45);
    SettingsDialog dialog(appData, SettingsView::PI_Location);
    dialog.show();
    SettingsView *view = dialog.view();
    // The error meter page exists alongside the requested one, even though the dialog opens at the
    // location.
    EXPECT_EQ(view->panelCount(), 2);
    EXPECT_TRUE(qobject_cast<ErrorMeterSettingsPanel *>(view->panel(SettingsView::PI_ErrorMeter)));
    auto *location = qobject_cast<LocationPanel *>(view->panel(SettingsView::PI_Location));
    ASSERT_TRUE(location);
    EXPECT_EQ(view->currentPanel(), location);
    EXPECT_EQ(view->headerText(), "Mission - Location");
    QListWidget *mission = listStartingWith(&dialog, "Azimuth");
    ASSERT_TRUE(mission && mission->currentItem());
    EXPECT_EQ(mission->currentItem()->text(), "Location");
    EXPECT_TRUE(mission->currentItem()->isSelected());
    EXPECT_TRUE(listStartingWith(&dialog, "Error Meter")->selectedItems().isEmpty());
}

TEST_F(SettingsViewTest, SelectingInAnotherGroupClearsThePreviousOne)
{
    SettingsDialog dialog(appData, SettingsView::PI_AzimuthMission);
    dialog.show();
    QListWidget *client = listStartingWith(&dialog, "Error Meter");
    QListWidget *mission = listStartingWith(&dialog, "Azimuth");
    ASSERT_TRUE(client && mission);
    EXPECT_EQ(dialog.view()->headerText(), "Mission - Azimuth");
    auto *azimuth = qobject_cast<AxisMissionPanel *>(dialog.view()->currentPanel());
    ASSERT_TRUE(azimuth);
    EXPECT_EQ(azimuth->axis(), Az);

    // The spies start after the dialog has made its initial selection, so they count only what the
    // clicks cause.
    QSignalSpy missionSelection(mission, &QListWidget::itemSelectionChanged);
    QSignalSpy clientSelection(client, &QListWidget::itemSelectionChanged);
    click(client, "Joystick");
    EXPECT_EQ(dialog.view()->headerText(), "Client Preferences - Joystick");
    EXPECT_TRUE(qobject_cast<JoystickPanel *>(dialog.view()->currentPanel()));
    EXPECT_TRUE(mission->selectedItems().isEmpty());
    // The cleared group raised no selection handling of its own.
    EXPECT_EQ(missionSelection.count(), 0);
    // Exactly one signal, from the clicked list. Both counts are read before the next click, which
    // selects in the mission list again.
    EXPECT_EQ(clientSelection.count(), 1);

    click(mission, "Elevation");
    EXPECT_EQ(dialog.view()->headerText(), "Mission - Elevation");
    auto *elevation = qobject_cast<AxisMissionPanel *>(dialog.view()->currentPanel());
    ASSERT_TRUE(elevation);
    // Azimuth and elevation share one page class, so the test needs the pointers and axis() to
    // tell the two pages apart.
    EXPECT_NE(elevation, azimuth);
    EXPECT_EQ(elevation->axis(), El);
    EXPECT_TRUE(client->selectedItems().isEmpty());
}

TEST_F(SettingsViewTest, TheTwoAzimuthEntriesAreTwoPages)
{
    SettingsDialog dialog(appData, SettingsView::PI_AzimuthMission);
    dialog.show();
    QListWidget *mission = listStartingWith(&dialog, "Azimuth");
    QListWidget *hardware = listStartingWith(&dialog, "General");
    ASSERT_TRUE(mission && hardware);
    // Remembered so that the end of the test can show that coming back gives this same object and
    // not a new page.
    QWidget *missionPage = dialog.view()->currentPanel();
    EXPECT_TRUE(qobject_cast<AxisMissionPanel *>(missionPage));

    click(hardware, "Azimuth");
    EXPECT_EQ(dialog.view()->headerText(), "Hardware - Azimuth");
    auto *hardwarePage = qobject_cast<AxisHardwarePanel *>(dialog.view()->currentPanel());
    ASSERT_TRUE(hardwarePage);
    // The two pages have different classes, so the comparison is made on their common QWidget
    // base.
    EXPECT_NE(static_cast<QWidget *>(hardwarePage), missionPage);
    EXPECT_TRUE(mission->selectedItems().isEmpty());

    // Back to the entry whose selection was cleared: its list still has it
    // as current row, and selecting it again shows the same page.
    dialog.setCurrentIndex(SettingsView::PI_AzimuthMission);
    EXPECT_EQ(dialog.view()->headerText(), "Mission - Azimuth");
    EXPECT_EQ(dialog.view()->currentPanel(), missionPage);
    EXPECT_TRUE(hardware->selectedItems().isEmpty());
}

TEST_F(SettingsViewTest, APageSelectedAgainIsTheSameObjectAndReloads)
{
    scriptLatitude(10);
    SettingsDialog dialog(appData, SettingsView::PI_Location);
    dialog.show();
    QWidget *first = dialog.view()->currentPanel();
    // Takes the first double spin box found on the page, so this relies on the latitude being that
    // one.
    auto *latitude = first->findChild<QDoubleSpinBox *>();
    ASSERT_TRUE(latitude);
    EXPECT_EQ(latitude->value(), 10);
    latitude->setValue(20); // not applied

    dialog.setCurrentIndex(SettingsView::PI_Status);
    EXPECT_EQ(dialog.view()->headerText(), "Mission - Status");
    // Three different values keep the sources apart: 10 was loaded first, 20 was typed and 30 is
    // what the controller now answers. A reload that overwrote the edit would show 30.
    scriptLatitude(30);
    dialog.setCurrentIndex(SettingsView::PI_Location);
    EXPECT_EQ(dialog.view()->currentPanel(), first);
    // Error meter, location and status. Returning to the location adds no fourth page.
    EXPECT_EQ(dialog.view()->panelCount(), 3);
    // One read when the dialog opened and one when the location was selected again.
    EXPECT_EQ(fake.callCount(path("System", "GetLocation")), 2);
    // Read again; the operator's edit, not yet applied, stays with its mark.
    EXPECT_EQ(latitude->value(), 20);
    EXPECT_TRUE(qobject_cast<SettingsPanelBase *>(first)->state()->isChanged(latitude));
}

TEST_F(SettingsViewTest, EveryPageAnswersTheInterfaceCast)
{
    // Works on the view alone, without a dialog, and creates each page directly through
    // createPanel instead of selecting it.
    SettingsView view(appData, SettingsView::PI_ErrorMeter);
    for (int index = SettingsView::PI_ErrorMeter; index <= SettingsView::PI_Dehydrator; ++index) {
        const auto panelIndex = static_cast<SettingsView::PanelIndex>(index);
        QWidget *page = view.createPanel(panelIndex);
        ASSERT_TRUE(page) << index;
        // The lookup by name succeeds only if the page's class declares the interface to Qt's
        // meta-object system. Inheriting from it in C++ is not enough, and a qobject_cast to the
        // interface would then give null.
        EXPECT_NE(page->qt_metacast("ISettingsPanel"), nullptr) << index;
        // A page with a parent is deleted along with it, so the test doesn't delete the pages
        // itself.
        EXPECT_EQ(page->parentWidget() != nullptr, true) << index;
    }
    EXPECT_EQ(view.panelCount(), 24);
}

} // namespace
