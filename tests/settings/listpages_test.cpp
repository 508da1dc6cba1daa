/*
 * Drives the designate, receiver and slave source pages and their dialogs against a scripted fake
 * controller. A test usually calls start(), which logs in, scripts the lists, opens the event
 * streams and waits until the models hold their rows, and then builds a page over those models.
 * Clicks lead to calls that the fake records, but a table changes its rows only when the matching
 * event is pushed, so the tests check the unchanged table first and push the event afterwards. The
 * later tests script refusals and check that dialogs and tables keep their state and that the
 * reason is reported. Services must be added before connecting, and a login must come before a
 * page is built.
 */
#include "settingstest.h"
#include "support/clientsession.h"

#include "dialogs/designatedialog.h"
#include "dialogs/receiverdialog.h"
#include "dialogs/slavedialog.h"
#include "rpc/clientchannel.h"
#include "services/designateclientservice.h"
#include "services/receiverclientservice.h"
#include "services/slaveclientservice.h"
#include "settings/designatessettingspanel.h"
#include "settings/receivermissionpanel.h"
#include "settings/slavemissionpanel.h"
#include "state/designatemodel.h"
#include "state/receiverchannelmodel.h"
#include "state/receivermodel.h"
#include "state/slavemodel.h"
#include "support/windows.h"

#include "nv-designate.pb.h"
#include "nv-receiver.pb.h"
#include "nv-slave.pb.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>

using namespace Veltrane;
using namespace Veltrane::Test;
namespace Auth = Veltrane::Norvastile::Proto::Auth;
namespace Designate = Veltrane::Norvastile::Proto::Designate;
namespace Receiver = Veltrane::Norvastile::Proto::Receiver;
namespace Slave = Veltrane::Norvastile::Proto::Slave;

namespace {

// These four paths serve twice: start() opens an event stream on each of them, and tests push
// events through the same names.
const std::string designateEvents = ClientTest::path("Designate", "GetEvents");
const std::string receiverEvents = ClientTest::path("Receiver", "GetEvents");
const std::string receiverStatus = ClientTest::path("Receiver", "GetStatus");
const std::string slaveEvents = ClientTest::path("Slave", "GetEvents");
// The id of the one provider that start() serves. source() carries it, and a newly added source is
// expected to carry it as well.
const QString EthernetId = QStringLiteral("{57DDF70D-291B-4112-9D52-2CEB1E3C3EF4}");

// Builds a list row or an event payload. The elevation is fixed at 10 because no test looks at it.
Designate::Designate designate(const char *guid, const char *name, double az)
{
    Designate::Designate des;
    des.set_guid(guid);
    des.set_name(name);
    des.mutable_hcs()->set_az(az);
    des.mutable_hcs()->set_el(10.0);
    return des;
}

// Used for the served list and for the payload of a removal event, where the address and the name
// may be empty.
Receiver::GetReceiversReply receiver(const char *id, const char *ip, const char *name)
{
    Receiver::GetReceiversReply r;
    r.set_id(id);
    r.set_ip(ip);
    r.set_name(name);
    return r;
}

// The channel counts from 0 here, while the table shows it from 1: mapping(0, ...) appears as
// tracking channel "1".
Receiver::GetChannelMappingReply mapping(int channel, const char *id, Receiver::Channel receiverChannel)
{
    Receiver::GetChannelMappingReply m;
    m.set_channel(channel);
    m.set_receiverid(id);
    m.set_receiverchannel(receiverChannel);
    return m;
}

Slave::Source source(const char *id, const char *name)
{
    Slave::Source s;
    s.set_id(id);
    s.set_providerid(EthernetId.toStdString());
    s.set_name(name);
    s.set_desc(std::string("feed ") + name);
    auto *ethernet = s.mutable_ethernet();
    ethernet->set_srcip("10.1.2.3");
    ethernet->set_srcipmask("255.255.0.0");
    ethernet->set_dstport(4000);
    ethernet->set_timeout(2500);
    return s;
}

// Clicks the cell of view at (row, column) of what the view shows.
void clickCell(QTableView *view, int row, int column)
{
    // visualRect() is given in viewport coordinates, and the viewport is the widget that takes the
    // mouse events, so the click has to go there and not to the view itself.
    const QRect rect = view->visualRect(view->model()->index(row, column));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
}

// Clicks the middle of a header section, which sorts the table by that column. A section that
// starts at 100 and is 80 wide is clicked at x = 140, well away from the edges, where a press
// would start a resize.
void clickHeader(QTableView *view, int section)
{
    QHeaderView *header = view->horizontalHeader();
    const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

// Waits for a visible dialog of the given type below page and returns it, or null if none shows up
// in time, so callers assert on the result. Hidden dialogs are passed over, since one that was
// just closed may still await its deletion.
template <class Dialog>
Dialog *openDialog(QWidget *page)
{
    Dialog *dialog = nullptr;
    waitUntil([&] {
        for (Dialog *d : page->findChildren<Dialog *>()) {
            if (d->isVisible())
                dialog = d;
        }
        return dialog != nullptr;
    });
    return dialog;
}

// Finds a button by its exact text and returns null if there is none. Tests hand the result
// straight to mouseClick, so the text they pass must match the dialog's label.
QPushButton *buttonOf(QWidget *dialog, const QString &text)
{
    for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// The list services against the fake, logged in, their models loaded.
class ListPagesTest : public ClientTest
{
protected:
    // The services come before the connection so that they get their stubs. EXPECT is used because
    // a gtest ASSERT returns from the function, which a constructor does not allow.
    ListPagesTest()
    {
        auth = addService<AuthClientService>();
        designates = addService<DesignateClientService>();
        receivers = addService<ReceiverClientService>();
        slaves = addService<SlaveClientService>();
        EXPECT_TRUE(connectAndWait());
    }

    // The body of a destructor runs before members and base are destroyed, so the streams stop
    // while the services and the fake still exist.
    ~ListPagesTest() override { appData->channel()->stopAsyncStreams(); }

    // Logs in as role, serves the lists and starts the streams; the models
    // load.
    void start(Auth::UserRole role)
    {
        // A failed ASSERT leaves start() but not its caller, so a test goes on after a failed
        // start and reports further failures of its own.
        ASSERT_TRUE(loginAs(fake, *auth, role));
        fake.stream(ClientTest::path("Designate", "GetDesignates"),
                    std::vector<Designate::Designate>{designate("g1", "Tower", 10.0), designate("g2", "Beacon", 20.0)});
        // Zulu is served before Alpha on purpose: sorting by name then swaps the rows, and a test
        // can tell a view row from a model row.
        fake.stream(ClientTest::path("Receiver", "GetReceivers"),
                    std::vector<Receiver::GetReceiversReply>{receiver("rx-1", "10.0.0.1", "Zulu"),
                                                             receiver("rx-2", "10.0.0.2", "Alpha")});
        // Served with channel 1 ahead of channel 0, so the order in the channel table has to come
        // from sorting.
        fake.stream(ClientTest::path("Receiver", "GetAllChannelMappings"),
                    std::vector<Receiver::GetChannelMappingReply>{mapping(1, "rx-2", Receiver::Channel2),
                                                                  mapping(0, "rx-1", Receiver::None)});
        Slave::GetProvidersReply provider;
        provider.mutable_provider()->set_id(EthernetId.toStdString());
        provider.mutable_provider()->set_name("Standard Ethernet");
        fake.stream(ClientTest::path("Slave", "GetProviders"), std::vector<Slave::GetProvidersReply>{provider});
        // Yankee precedes Bravo for the same reason as with the receivers: sorting by name has to
        // change the order.
        std::vector<Slave::GetSourcesReply> sources(2);
        *sources[0].mutable_source() = source("s-1", "Yankee");
        *sources[1].mutable_source() = source("s-2", "Bravo");
        fake.stream(ClientTest::path("Slave", "GetSources"), sources);
        // The event streams have to be scripted before startAsyncStreams() opens them.
        for (const std::string &events : {designateEvents, receiverEvents, receiverStatus, slaveEvents})
            fake.eventStream(events);
        appData->channel()->startAsyncStreams();
        // An event pushed later needs an open stream to travel on, so start() does not return
        // before all four are up.
        for (const std::string &events : {designateEvents, receiverEvents, receiverStatus, slaveEvents})
            ASSERT_TRUE(fake.waitForOpenStreams(events, 1));
        // The models fill while the event loop runs. Waiting for two rows in each lets the tests
        // click on rows straight away.
        ASSERT_TRUE(waitUntil([&] {
            return appData->designateModel()->rowCount() == 2 && appData->receiverModel()->rowCount() == 2
                   && appData->receiverChannelModel()->rowCount() == 2 && appData->slaveModel()->rowCount() == 2;
        }));
    }

    // Builds and shows a page over the models as they stand. The fixed size gives the tables room
    // to lay out their cells, which the simulated clicks need. The login has to come first, since
    // the page applies its role gate when it is built.
    template <class Page>
    std::unique_ptr<Page> page()
    {
        auto page = std::make_unique<Page>(appData);
        page->resize(700, 500);
        page->show();
        return page;
    }

    // The order matters: start() logs in and fills the models, and the page is built afterwards.
    template <class Page>
    std::unique_ptr<Page> pageAs(Auth::UserRole role)
    {
        start(role);
        return page<Page>();
    }

    // loginAs() goes through this service, also when a test changes the role on a connection that
    // is already up.
    QSharedPointer<AuthClientService> auth;
    QSharedPointer<DesignateClientService> designates;
    QSharedPointer<ReceiverClientService> receivers;
    QSharedPointer<SlaveClientService> slaves;
};

// --- role gates ------------------------------------------------------------------

TEST_F(ListPagesTest, RoleGates)
{
    // Works without start(): the gates depend on the role alone, so the tables may stay empty.
    // View is the one role that may not edit; the other three see the same open page.
    for (auto role : {Auth::USER_ROLE_VIEW, Auth::USER_ROLE_OPERATE, Auth::USER_ROLE_ADMIN, Auth::USER_ROLE_FACTORY}) {
        SCOPED_TRACE(role);
        const bool editable = role != Auth::USER_ROLE_VIEW;
        // Logs in again on the same connection. The pages below are built anew in each round
        // because a page does not take up a later role.
        ASSERT_TRUE(loginAs(fake, *auth, role));

        auto des = page<DesignatesSettingsPanel>();
        // An editor's page has no notice at all, rather than an empty one.
        EXPECT_EQ(des->notice() != nullptr, !editable);
        if (!editable) {
            EXPECT_EQ(des->notice()->text(), "<b><font color='#FF0000'>You do not have permission to edit or "
                                             "change designates settings.</font></b>");
        }
        // The buttons vanish for a viewer instead of being greyed out, while the table stays
        // visible but disabled.
        for (QPushButton *button : {des->addButton(), des->editButton(), des->removeButton()})
            EXPECT_EQ(button->isVisible(), editable);
        EXPECT_EQ(des->table()->isEnabled(), editable);

        auto rx = page<ReceiverMissionPanel>();
        if (!editable) {
            EXPECT_EQ(rx->notice()->text(), "<b><font color='#FF0000'>You do not have permission to edit or "
                                            "change track settings.</font></b>");
        }
        for (QPushButton *button : {rx->addButton(), rx->editButton(), rx->deleteButton()})
            EXPECT_EQ(button->isVisible(), editable);
        EXPECT_EQ(rx->receiverTable()->isEnabled(), editable);
        EXPECT_EQ(rx->channelTable()->isEnabled(), editable);
        EXPECT_EQ(rx->tabs()->tabText(0), "Receivers");
        EXPECT_EQ(rx->tabs()->tabText(1), "Channel Map");

        auto sl = page<SlaveMissionPanel>();
        if (!editable) {
            EXPECT_EQ(sl->notice()->text(), "<b><font color='#FF0000'>You do not have permission to edit or "
                                            "change slave settings.</font></b>");
        }
        for (QPushButton *button : {sl->addButton(), sl->editButton(), sl->deleteButton()})
            EXPECT_EQ(button->isVisible(), editable);
        EXPECT_EQ(sl->table()->isEnabled(), editable);
    }
}

// --- designates ------------------------------------------------------------------

TEST_F(ListPagesTest, DesignatesEditRemoveFollowTheSelection)
{
    auto page = pageAs<DesignatesSettingsPanel>(Auth::USER_ROLE_OPERATE);
    EXPECT_TRUE(page->addButton()->isEnabled());
    EXPECT_FALSE(page->editButton()->isEnabled());
    EXPECT_FALSE(page->removeButton()->isEnabled());
    // Nothing selected: pressing them does nothing.
    page->onEditDesignate();
    page->onRemoveDesignate();
    EXPECT_TRUE(page->findChildren<DesignateDialog *>().isEmpty());
    // Edit and Remove were called directly, past their disabled buttons, so the slots themselves
    // have to check for a selection.
    EXPECT_EQ(fake.callCount(ClientTest::path("Designate", "Remove")), 0);

    clickCell(page->table(), 1, 0);
    EXPECT_TRUE(page->editButton()->isEnabled());
    EXPECT_TRUE(page->removeButton()->isEnabled());
    // Edit and Remove need a selected row and go back to disabled without one; Add does not depend
    // on the selection.
    page->table()->clearSelection();
    EXPECT_FALSE(page->editButton()->isEnabled());
    EXPECT_TRUE(page->addButton()->isEnabled());
}

// The look angles read as every read-out shows them: three decimals and the
// degree sign; one the controller gives as unknown (NaN, infinite, beyond
// any pedestal) as no number. No cell reads "nan" or "inf".
TEST_F(ListPagesTest, DesignatesTableShowsTheLookAnglesAsReadOuts)
{
    auto page = pageAs<DesignatesSettingsPanel>(Auth::USER_ROLE_OPERATE);
    // Three kinds of unknown: not a number, infinite, and a finite number far too large to be an
    // angle.
    for (const double unknown : {std::numeric_limits<double>::quiet_NaN(),
                                 std::numeric_limits<double>::infinity(), 1e300}) {
        SCOPED_TRACE(unknown);
        Designate::Designate known = designate("g1", "Tower", 10.0);
        // 123.4567 rounds to 123.457. The elevation of -0.0001 rounds to zero and has to lose its
        // sign, so the cell reads 0.000 and not -0.000.
        known.mutable_look()->set_az(123.4567);
        known.mutable_look()->set_el(-0.0001);
        Designate::Designate lost = designate("g2", "Beacon", 20.0);
        lost.mutable_look()->set_az(unknown);
        // The negated value covers negative infinity and -1e300 as well.
        lost.mutable_look()->set_el(-unknown);
        // Scripts the list again and loads the model directly, so that the open page shows new
        // angles in each round without restarting the streams.
        fake.stream(ClientTest::path("Designate", "GetDesignates"), std::vector<Designate::Designate>{known, lost});
        appData->designateModel()->load();
        QTableView *table = page->table();
        ASSERT_EQ(table->model()->rowCount(), 2);
        const auto cell = [table](int row, int column) { return shownText(table, table->model()->index(row, column)); };
        EXPECT_EQ(cell(0, DesignateModel::AzimuthColumn), QStringLiteral("123.457 \u00B0"));
        EXPECT_EQ(cell(0, DesignateModel::ElevationColumn), QStringLiteral("0.000 \u00B0"));
        EXPECT_EQ(cell(1, DesignateModel::AzimuthColumn), QStringLiteral("--.--"));
        EXPECT_EQ(cell(1, DesignateModel::ElevationColumn), QStringLiteral("--.--"));
        // Sweeps the whole table, so a column not checked above cannot show such a text either.
        for (int row = 0; row < 2; ++row) {
            for (int column = 0; column < table->model()->columnCount(); ++column) {
                const QString text = cell(row, column);
                EXPECT_FALSE(text.contains(QStringLiteral("nan"), Qt::CaseInsensitive)
                             || text.contains(QStringLiteral("inf"), Qt::CaseInsensitive))
                    << row << "," << column << ": " << text.toStdString();
            }
        }
    }
}

// Follows one removal through its two halves: the click sends the call at once, and the row stays
// until the controller's event confirms it.
TEST_F(ListPagesTest, DesignateRemoveActsAtOnceAndTheRowGoesWithTheEvent)
{
    fake.reply(ClientTest::path("Designate", "Remove"), statusReply(Success));
    auto page = pageAs<DesignatesSettingsPanel>(Auth::USER_ROLE_ADMIN);
    // Row 1 is Beacon with the guid g2, the second designate that start() serves.
    clickCell(page->table(), 1, 0);
    QTest::mouseClick(page->removeButton(), Qt::LeftButton);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr); // no question
    ASSERT_EQ(fake.callCount(ClientTest::path("Designate", "Remove")), 1);
    EXPECT_EQ(fake.lastRequest<Designate::Designate>(ClientTest::path("Designate", "Remove")).guid(), "g2");
    // The call has already succeeded at this point, but a success reply alone does not take the
    // row away.
    EXPECT_EQ(page->table()->model()->rowCount(), 2);

    // The event's name is empty and its azimuth 0, so the model has to find the row by guid.
    Designate::Event event;
    event.set_type(Designate::Event::DesignateRemoved);
    *event.mutable_designate() = designate("g2", "", 0.0);
    fake.push(designateEvents, event);
    EXPECT_TRUE(waitUntil([&] { return page->table()->model()->rowCount() == 1; }));
}

TEST_F(ListPagesTest, DesignateDialogsOpenModalAndDeleteThemselves)
{
    auto page = pageAs<DesignatesSettingsPanel>(Auth::USER_ROLE_FACTORY);
    QTest::mouseClick(page->addButton(), Qt::LeftButton);
    // QPointer turns null when the dialog is destroyed. That is how the deletion is observed, and
    // it keeps the test from using a dangling pointer.
    QPointer<DesignateDialog> add = openDialog<DesignateDialog>(page.get());
    ASSERT_TRUE(add);
    EXPECT_TRUE(add->isModal());
    EXPECT_EQ(add->windowTitle(), "Add Designate");
    add->reject();
    // The deletion may come from the event loop after the dialog has closed, so it is waited for.
    EXPECT_TRUE(waitUntil([&] { return add.isNull(); }));

    // Row 0 is Tower, whose name the edit dialog has to show.
    clickCell(page->table(), 0, 0);
    QTest::mouseClick(page->editButton(), Qt::LeftButton);
    QPointer<DesignateDialog> edit = openDialog<DesignateDialog>(page.get());
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->windowTitle(), "Edit Designate");
    EXPECT_EQ(edit->findChild<QLineEdit *>("name")->text(), "Tower");
    // Cancel has to lead to the same deletion as the reject() call above.
    QTest::mouseClick(buttonOf(edit, "Cancel"), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return edit.isNull(); }));
}

// --- receivers -------------------------------------------------------------------

TEST_F(ListPagesTest, ReceiverEditAfterSortingOpensTheClickedRow)
{
    // After sorting, a row of the view no longer equals a row of the model. The test follows the
    // clicked row into the dialog and on to the id in the request.
    fake.reply(ClientTest::path("Receiver", "UpdateReceiver"), statusReply(Success));
    auto page = pageAs<ReceiverMissionPanel>(Auth::USER_ROLE_OPERATE);
    QTableView *table = page->receiverTable();
    // Column 0 is hidden, which is why the clicks in this table go to column 1.
    EXPECT_TRUE(table->isColumnHidden(0));
    EXPECT_FALSE(page->editButton()->isEnabled());
    EXPECT_FALSE(page->deleteButton()->isEnabled());

    // The sorted view has Alpha (rx-2) in row 0, while row 0 of the served list is Zulu (rx-1).
    // Using the view's row unmapped would open Zulu.
    clickHeader(table, 1); // "Name": Alpha first
    ASSERT_EQ(table->model()->index(0, 1).data().toString(), "Alpha");
    clickCell(table, 0, 1);
    EXPECT_TRUE(page->editButton()->isEnabled());
    EXPECT_TRUE(page->deleteButton()->isEnabled());
    QTest::mouseClick(page->editButton(), Qt::LeftButton);
    QPointer<ReceiverDialog> dialog = openDialog<ReceiverDialog>(page.get());
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isModal());
    EXPECT_EQ(dialog->windowTitle(), "Edit Receiver");
    EXPECT_EQ(dialog->findChild<QLineEdit *>("name")->text(), "Alpha");
    EXPECT_EQ(dialog->findChild<QLineEdit *>("ip")->text(), "10.0.0.2");
    dialog->findChild<QLineEdit *>("name")->setText("Alpha 2");
    QTest::mouseClick(buttonOf(dialog, "Add"), Qt::LeftButton); // "Add" in edit mode too
    ASSERT_EQ(fake.callCount(ClientTest::path("Receiver", "UpdateReceiver")), 1);
    const auto sent = fake.lastRequest<Receiver::UpdateReceiverRequest>(ClientTest::path("Receiver", "UpdateReceiver"));
    // The id is not among the fields edited here, yet it has to arrive unchanged, or the
    // controller would update another receiver.
    EXPECT_EQ(sent.id(), "rx-2");
    EXPECT_EQ(sent.name(), "Alpha 2");
    EXPECT_EQ(sent.ip(), "10.0.0.2");
    EXPECT_TRUE(waitUntil([&] { return dialog.isNull(); }));

    table->clearSelection();
    EXPECT_FALSE(page->editButton()->isEnabled());
}

TEST_F(ListPagesTest, ReceiverAddAndDelete)
{
    fake.reply(ClientTest::path("Receiver", "RemoveReceiver"), statusReply(Success));
    // The reply to an add carries the new id, but the table does not take a row from it.
    Receiver::AddReceiverReply added;
    added.set_id("rx-3");
    fake.reply(ClientTest::path("Receiver", "AddReceiver"), added);
    auto page = pageAs<ReceiverMissionPanel>(Auth::USER_ROLE_ADMIN);

    QTest::mouseClick(page->addButton(), Qt::LeftButton);
    QPointer<ReceiverDialog> dialog = openDialog<ReceiverDialog>(page.get());
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), "Add Receiver");
    QTest::keyClicks(dialog->findChild<QLineEdit *>("name"), "New");
    // The dialog does not check the address: what was typed goes out as it is, and judging it is
    // left to the controller.
    QTest::keyClicks(dialog->findChild<QLineEdit *>("ip"), "not an address");
    QTest::mouseClick(buttonOf(dialog, "Add"), Qt::LeftButton);
    const auto add = fake.lastRequest<Receiver::AddReceiverRequest>(ClientTest::path("Receiver", "AddReceiver"));
    EXPECT_EQ(add.name(), "New");
    EXPECT_EQ(add.ip(), "not an address");
    EXPECT_TRUE(waitUntil([&] { return dialog.isNull(); }));
    EXPECT_EQ(page->receiverTable()->model()->rowCount(), 2); // until the event

    // The table has not been sorted by a click here, so row 0 is Zulu with the id rx-1.
    clickCell(page->receiverTable(), 0, 1);
    QTest::mouseClick(page->deleteButton(), Qt::LeftButton);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    ASSERT_EQ(fake.callCount(ClientTest::path("Receiver", "RemoveReceiver")), 1);
    EXPECT_EQ(fake.lastRequest<Receiver::RemoveReceiverRequest>(ClientTest::path("Receiver", "RemoveReceiver")).id(),
              "rx-1");
    EXPECT_EQ(page->receiverTable()->model()->rowCount(), 2);
    // The removal event repeats the id and leaves address and name empty, so the id alone has to
    // identify the row.
    Receiver::Event event;
    event.set_type(Receiver::Event::ReceiverRemoved);
    *event.mutable_receiver() = receiver("rx-1", "", "");
    fake.push(receiverEvents, event);
    EXPECT_TRUE(waitUntil([&] { return page->receiverTable()->model()->rowCount() == 1; }));
}

TEST_F(ListPagesTest, ChannelMapChoicesAndEdits)
{
    // Keys of one type, in key order.
    const QMap<QVariant, QString> &choices = ReceiverMissionPanel::channelChoices();
    // values() follows the order of the keys, so this also fixes the order in which the combo box
    // offers the choices.
    EXPECT_EQ(choices.values(), (QStringList{"Channel 1", "Channel 2", "Combiner", "None"}));
    QVariantList keys;
    for (const QVariant &key : choices.keys()) {
        EXPECT_EQ(key.type(), QVariant::Int);
        keys << key;
    }
    // None has the key 255 and so sorts last, which leaves the first three keys equal to their
    // positions in the combo box.
    EXPECT_EQ(keys, (QVariantList{0, 1, 2, 255}));

    fake.reply(ClientTest::path("Receiver", "SetChannelMapping"), statusReply(Success));
    auto page = pageAs<ReceiverMissionPanel>(Auth::USER_ROLE_OPERATE);
    // The channel table is on the second tab, which has to be current for the cell editor to show.
    page->tabs()->setCurrentIndex(1);
    QTableView *table = page->channelTable();
    // Sorted by tracking channel.
    ASSERT_EQ(table->model()->rowCount(), 2);
    // start() served channel 1 first. Row 0 showing "1" proves the sorting, because "1" stands for
    // channel 0.
    EXPECT_EQ(table->model()->index(0, 0).data().toString(), "1");
    EXPECT_EQ(table->model()->index(1, 2).data().toString(), "Channel 2");

    // Column 2 holds the receiver's channel, the cell that is edited through a combo box.
    const QModelIndex cell = table->model()->index(0, 2);
    table->setCurrentIndex(cell);
    table->edit(cell);
    QComboBox *combo = nullptr;
    // The view creates its editor as a child of the viewport, so the combo box is searched for
    // there. The condition stores the pointer as it finds it.
    ASSERT_TRUE(waitUntil([&] { return (combo = table->viewport()->findChild<QComboBox *>()) != nullptr; }));
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    EXPECT_EQ(items, (QStringList{"Channel 1", "Channel 2", "Combiner", "None"}));
    // Position 2 is Combiner. Return then ends the edit and has the delegate commit the choice.
    combo->setCurrentIndex(2);
    QTest::keyClick(combo, Qt::Key_Return);

    // The delegate commits from the event loop.
    ASSERT_TRUE(waitUntil([&] { return fake.callCount(ClientTest::path("Receiver", "SetChannelMapping")) == 1; }));
    const auto sent =
        fake.lastRequest<Receiver::SetChannelMappingRequest>(ClientTest::path("Receiver", "SetChannelMapping"));
    // The row showing tracking channel "1" is sent as channel 0, and the receiver id of the
    // mapping goes along unchanged.
    EXPECT_EQ(sent.channel(), 0);
    EXPECT_EQ(sent.receiverid(), "rx-1");
    EXPECT_EQ(sent.receiverchannel(), Receiver::Combiner);
    // The cell waits for the controller.
    EXPECT_EQ(table->model()->index(0, 2).data().toString(), "None");
    // The event brings the new mapping for channel 0, and with it the cell changes from None to
    // Combiner.
    Receiver::Event event;
    event.set_type(Receiver::Event::ChannelMappingChanged);
    *event.mutable_channelmapping() = mapping(0, "rx-1", Receiver::Combiner);
    fake.push(receiverEvents, event);
    EXPECT_TRUE(waitUntil([&] { return table->model()->index(0, 2).data().toString() == "Combiner"; }));
}

// --- slave sources -----------------------------------------------------------

TEST_F(ListPagesTest, SlaveAddSendsTheDefaults)
{
    // Saves the add dialog untouched, so the request shows exactly what the dialog starts with.
    Slave::CreateSourceReply created;
    created.mutable_source()->set_id("s-9");
    fake.reply(ClientTest::path("Slave", "CreateSource"), created);
    auto page = pageAs<SlaveMissionPanel>(Auth::USER_ROLE_OPERATE);
    EXPECT_FALSE(page->editButton()->isEnabled());
    QTest::mouseClick(page->addButton(), Qt::LeftButton);
    QPointer<SlaveDialog> dialog = openDialog<SlaveDialog>(page.get());
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isModal());
    EXPECT_EQ(dialog->windowTitle(), "Add Slave Source");
    // The editors are found by object name, so renaming them in the dialog makes findChild()
    // return null here.
    auto *timeout = dialog->findChild<QSpinBox *>("timeout");
    auto *port = dialog->findChild<QSpinBox *>("port");
    EXPECT_EQ(timeout->singleStep(), 100);
    EXPECT_EQ(timeout->minimum(), 0);
    EXPECT_EQ(timeout->maximum(), 60000);
    // Port 0 is left out, and 65535 is the highest port a UDP or TCP header can hold.
    EXPECT_EQ(port->minimum(), 1);
    EXPECT_EQ(port->maximum(), 65535);
    QTest::mouseClick(buttonOf(dialog, "Save"), Qt::LeftButton);

    ASSERT_EQ(fake.callCount(ClientTest::path("Slave", "CreateSource")), 1);
    const Slave::Source sent =
        fake.lastRequest<Slave::CreateSourceRequest>(ClientTest::path("Slave", "CreateSource")).source();
    EXPECT_EQ(sent.providerid(), EthernetId.toStdString());
    // An empty name and description are sent as they are; the dialog does not insist on them.
    EXPECT_EQ(sent.name(), "");
    EXPECT_EQ(sent.desc(), "");
    EXPECT_EQ(sent.ethernet().srcip(), "192.168.1.1");
    EXPECT_EQ(sent.ethernet().srcipmask(), "255.255.255.255");
    EXPECT_EQ(sent.ethernet().dstport(), 1234);
    EXPECT_EQ(sent.ethernet().timeout(), 1000);
    EXPECT_TRUE(waitUntil([&] { return dialog.isNull(); }));
    // The successful reply held the new id s-9, but no event was pushed, so the table still has
    // its two rows.
    EXPECT_EQ(page->table()->model()->rowCount(), 2);
}

TEST_F(ListPagesTest, SlaveEditAfterSortingKeepsTheId)
{
    fake.reply(ClientTest::path("Slave", "UpdateSource"), statusReply(Success));
    fake.reply(ClientTest::path("Slave", "DeleteSource"), statusReply(Success));
    auto page = pageAs<SlaveMissionPanel>(Auth::USER_ROLE_ADMIN);
    // Sorting puts Bravo (s-2) into row 0, where the served list has Yankee (s-1), so an unmapped
    // row would show up in the name and in the id.
    clickHeader(page->table(), 0); // "Name": Bravo first
    ASSERT_EQ(page->table()->model()->index(0, 0).data().toString(), "Bravo");
    clickCell(page->table(), 0, 0);
    EXPECT_TRUE(page->editButton()->isEnabled());
    EXPECT_TRUE(page->deleteButton()->isEnabled());
    QTest::mouseClick(page->editButton(), Qt::LeftButton);
    QPointer<SlaveDialog> dialog = openDialog<SlaveDialog>(page.get());
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), "Edit Slave Source");
    EXPECT_EQ(dialog->findChild<QLineEdit *>("name")->text(), "Bravo");
    // The address and the timeout come from the source and differ from the add dialog's defaults.
    EXPECT_EQ(dialog->findChild<QLineEdit *>("sourceIp")->text(), "10.1.2.3");
    EXPECT_EQ(dialog->findChild<QSpinBox *>("timeout")->value(), 2500);
    // Just the description is changed. The other fields, such as port 4000, have to go back as
    // they were loaded, since the request carries a whole source.
    dialog->findChild<QLineEdit *>("description")->setText("changed");
    QTest::mouseClick(buttonOf(dialog, "Save"), Qt::LeftButton);
    const Slave::Source sent =
        fake.lastRequest<Slave::UpdateSourceRequest>(ClientTest::path("Slave", "UpdateSource")).source();
    EXPECT_EQ(sent.id(), "s-2");
    EXPECT_EQ(sent.name(), "Bravo");
    EXPECT_EQ(sent.desc(), "changed");
    EXPECT_EQ(sent.ethernet().dstport(), 4000);
    EXPECT_TRUE(waitUntil([&] { return dialog.isNull(); }));

    // Delete: at once, the row goes with the event.
    clickCell(page->table(), 0, 0);
    QTest::mouseClick(page->deleteButton(), Qt::LeftButton);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    ASSERT_EQ(fake.callCount(ClientTest::path("Slave", "DeleteSource")), 1);
    EXPECT_EQ(fake.lastRequest<Slave::DeleteSourceRequest>(ClientTest::path("Slave", "DeleteSource")).id(), "s-2");
    EXPECT_EQ(page->table()->model()->rowCount(), 2);
    // Here the payload is a complete source, and its id s-2 belongs to the row that was deleted.
    Slave::Event event;
    event.set_type(Slave::Event::SourceDeleted);
    *event.mutable_source() = source("s-2", "Bravo");
    fake.push(slaveEvents, event);
    EXPECT_TRUE(waitUntil([&] { return page->table()->model()->rowCount() == 1; }));
}

// Without their services the dialogs send nothing and stay open.
TEST(ListPageDialogs, StayOpenWithoutTheirService)
{
    SettingsSandbox settings;
    CaDirectory ca;
    // Built without adding any service, so the dialogs have nothing to send their request through.
    auto appData = QSharedPointer<AppData>::create();
    ReceiverDialog receiverDialog(appData);
    receiverDialog.show();
    QTest::mouseClick(buttonOf(&receiverDialog, "Add"), Qt::LeftButton);
    EXPECT_TRUE(receiverDialog.isVisible());
    // A dialog's result is Rejected from the start, so this shows that the click did not accept
    // it.
    EXPECT_EQ(receiverDialog.result(), QDialog::Rejected);

    // A source with no field set stands in for one to be edited; the dialog has to cope with it.
    SlaveDialog slaveDialog(appData, Slave::Source());
    slaveDialog.show();
    QTest::mouseClick(buttonOf(&slaveDialog, "Save"), Qt::LeftButton);
    EXPECT_TRUE(slaveDialog.isVisible());
}

} // namespace

// --- refused lists ---------------------------------------------------------------

// A list the controller refused is no empty list: each table says why and
// takes no selection, until a read succeeds.
TEST_F(ListPagesTest, RefusedListsSayWhyUntilARead)
{
    // Logs in without start(), so that the first load of each model meets a refusal.
    ASSERT_TRUE(loginAs(fake, *auth, Auth::USER_ROLE_ADMIN));
    for (const auto &[service, method] : {std::pair{"Designate", "GetDesignates"}, std::pair{"Receiver", "GetReceivers"},
                                          std::pair{"Receiver", "GetAllChannelMappings"},
                                          std::pair{"Slave", "GetSources"}})
        fake.fail(ClientTest::path(service, method), grpc::StatusCode::PERMISSION_DENIED, "role");
    // The models load before the pages exist, so a page built afterwards has to pick up the
    // refusal from its model instead of waiting for a signal.
    appData->designateModel()->load();
    appData->receiverModel()->load();
    appData->receiverChannelModel()->load();
    appData->slaveModel()->load();

    auto des = page<DesignatesSettingsPanel>();
    auto rx = page<ReceiverMissionPanel>();
    auto sl = page<SlaveMissionPanel>();
    // Collects the four tables so that the same checks run before and after the successful read.
    const auto tables = [&] {
        return std::vector<QTableView *>{des->table(), rx->receiverTable(), rx->channelTable(), sl->table()};
    };
    for (QTableView *table : tables()) {
        // The tables share this loop, so the model's class name tells which one failed.
        EXPECT_FALSE(table->isEnabled()) << table->model()->metaObject()->className();
        EXPECT_EQ(table->toolTip(), QStringLiteral("Could not be read: Permission Denied!"));
        EXPECT_EQ(table->model()->rowCount(), 0);
    }

    // start() scripts proper lists over the failures and loads the models again. The pages stay
    // the same objects, so they have to recover without being rebuilt.
    start(Auth::USER_ROLE_ADMIN);
    for (QTableView *table : tables()) {
        EXPECT_TRUE(table->isEnabled());
        // The old reason must go once the read succeeds, or the tooltip would contradict the rows
        // on display.
        EXPECT_EQ(table->toolTip(), QString());
        EXPECT_EQ(table->model()->rowCount(), 2);
    }
}

// --- refusals --------------------------------------------------------------------

namespace {

// The texts of the one report the reader saw, joined ("header|line").
std::string onlyReport(const ErrorDialogReader &reader)
{
    // EXPECT instead of ASSERT because the function returns a value. The empty string in the next
    // line keeps front() from being called on an empty list.
    EXPECT_EQ(reader.seen().size(), 1);
    return reader.seen().isEmpty() ? std::string() : reader.seen().front().join('|').toStdString();
}

} // namespace

// A save the controller refuses keeps the dialog open with what was typed
// and says why; the next Save sends it again.
TEST_F(ListPagesTest, RefusedSlaveSourceSavesKeepTheDialogAsTyped)
{
    // CreateSource carries its status inside a larger reply, while UpdateSource is answered by a
    // bare status. The two rounds below cover both forms.
    Slave::CreateSourceReply refused;
    *refused.mutable_status() = statusReply(ErrorAlreadyExists, "A source of that name exists");
    fake.reply(ClientTest::path("Slave", "CreateSource"), refused);
    fake.reply(ClientTest::path("Slave", "UpdateSource"), statusReply(ErrorInvalidArg, "Invalid mask"));
    auto page = pageAs<SlaveMissionPanel>(Auth::USER_ROLE_OPERATE);
    // Runs the same steps for a new source and for an existing one; the edit round selects row 0,
    // which is Yankee (s-1).
    for (const bool edit : {false, true}) {
        SCOPED_TRACE(edit ? "edit" : "add");
        if (edit)
            clickCell(page->table(), 0, 0);
        QTest::mouseClick(edit ? page->editButton() : page->addButton(), Qt::LeftButton);
        QPointer<SlaveDialog> dialog = openDialog<SlaveDialog>(page.get());
        ASSERT_TRUE(dialog);
        auto *name = dialog->findChild<QLineEdit *>("name");
        name->selectAll();
        QTest::keyClicks(name, "Typed");
        auto *mask = dialog->findChild<QLineEdit *>("sourceIpMask");
        mask->selectAll();
        // The ones in this mask are not contiguous. The dialog passes it on unchecked, and the
        // refusal comes from the controller.
        QTest::keyClicks(mask, "255.0.255.0");
        const char *method = edit ? "UpdateSource" : "CreateSource";
        // The second attempt proves that the dialog is still usable after a refusal and sends
        // again without anything being retyped.
        for (int attempt = 1; attempt <= 2; ++attempt) {
            // A new reader for each attempt, so that onlyReport() can insist on exactly one
            // report.
            ErrorDialogReader reader;
            QTest::mouseClick(buttonOf(dialog, "Save"), Qt::LeftButton);
            ASSERT_TRUE(waitUntil([&] { return !reader.seen().isEmpty(); }));
            EXPECT_EQ(onlyReport(reader), edit ? "Failed to save slave source. The following errors occurred: <br>|"
                                                 "Source - Invalid mask"
                                               : "Failed to save slave source. The following errors occurred: <br>|"
                                                 "Source - A source of that name exists");
            // Checked again after the report, because a dialog that closed itself would have
            // turned the QPointer null.
            ASSERT_TRUE(dialog);
            EXPECT_TRUE(dialog->isVisible());
            EXPECT_EQ(dialog->findChild<QLineEdit *>("name")->text(), "Typed");
            EXPECT_EQ(dialog->findChild<QLineEdit *>("sourceIpMask")->text(), "255.0.255.0");
            // The calls are counted per method, so adding and editing each count from 1 to 2.
            ASSERT_EQ(fake.callCount(ClientTest::path("Slave", method)), attempt);
        }
        const Slave::Source sent =
            edit ? fake.lastRequest<Slave::UpdateSourceRequest>(ClientTest::path("Slave", method)).source()
                 : fake.lastRequest<Slave::CreateSourceRequest>(ClientTest::path("Slave", method)).source();
        EXPECT_EQ(sent.name(), "Typed");
        EXPECT_EQ(sent.ethernet().srcipmask(), "255.0.255.0");
        // An edit keeps the id of the selected source. A new source goes out without one, because
        // the controller assigns it.
        EXPECT_EQ(sent.id(), edit ? "s-1" : "");
        // The refused dialog would stay open, so it is closed here before the next round presses a
        // button on the page behind it.
        dialog->reject();
        EXPECT_TRUE(waitUntil([&] { return dialog.isNull(); }));
    }
}

// The receiver dialog follows the same rule as the slave source dialog: a refusal leaves it open
// with the typed address.
TEST_F(ListPagesTest, RefusedReceiverSavesKeepTheDialogAsTyped)
{
    Receiver::AddReceiverReply refused;
    *refused.mutable_status() = statusReply(ErrorInvalidArg, "Invalid IP address");
    fake.reply(ClientTest::path("Receiver", "AddReceiver"), refused);
    // Scripted without a text, so the report falls back to the wording for the code, "Permission
    // Denied!". The add above brings its own text.
    fake.reply(ClientTest::path("Receiver", "UpdateReceiver"), statusReply(ErrorPermissionDenied));
    auto page = pageAs<ReceiverMissionPanel>(Auth::USER_ROLE_ADMIN);
    for (const bool edit : {false, true}) {
        SCOPED_TRACE(edit ? "edit" : "add");
        if (edit)
            clickCell(page->receiverTable(), 0, 1);
        QTest::mouseClick(edit ? page->editButton() : page->addButton(), Qt::LeftButton);
        QPointer<ReceiverDialog> dialog = openDialog<ReceiverDialog>(page.get());
        ASSERT_TRUE(dialog);
        auto *ip = dialog->findChild<QLineEdit *>("ip");
        ip->selectAll();
        // 300 does not fit into one byte of an IPv4 address, yet the dialog sends it and leaves
        // the verdict to the controller.
        QTest::keyClicks(ip, "10.0.0.300");
        ErrorDialogReader reader;
        QTest::mouseClick(buttonOf(dialog, "Add"), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return !reader.seen().isEmpty(); }));
        EXPECT_EQ(onlyReport(reader), edit ? "Failed to save receiver. The following errors occurred: <br>|"
                                             "Receiver - Permission Denied!"
                                           : "Failed to save receiver. The following errors occurred: <br>|"
                                             "Receiver - Invalid IP address");
        ASSERT_TRUE(dialog);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->findChild<QLineEdit *>("ip")->text(), "10.0.0.300");
        // Adding and editing use different request types, so each has to be read back as its own.
        if (edit) {
            EXPECT_EQ(fake.lastRequest<Receiver::UpdateReceiverRequest>(ClientTest::path("Receiver", "UpdateReceiver"))
                          .ip(),
                      "10.0.0.300");
        } else {
            EXPECT_EQ(fake.lastRequest<Receiver::AddReceiverRequest>(ClientTest::path("Receiver", "AddReceiver")).ip(),
                      "10.0.0.300");
        }
        dialog->reject();
        EXPECT_TRUE(waitUntil([&] { return dialog.isNull(); }));
    }
}

// A deletion or a channel mapping the controller refuses says why; the
// tables stay as the controller has them.
TEST_F(ListPagesTest, RefusedDeletionsAndMappingsAreReported)
{
    // The designates' service takes the code alone.
    fake.reply(ClientTest::path("Designate", "Remove"), statusReply(ErrorNotAllowed, "Designate in use"));
    // These three refusals come with a text, and the reports below have to show that text instead
    // of a wording for the code.
    fake.reply(ClientTest::path("Receiver", "RemoveReceiver"), statusReply(ErrorNotAllowed, "Receiver in use"));
    fake.reply(ClientTest::path("Slave", "DeleteSource"), statusReply(ErrorNotAllowed, "Source is active"));
    fake.reply(ClientTest::path("Receiver", "SetChannelMapping"), statusReply(ErrorNotFound, "No such receiver"));
    start(Auth::USER_ROLE_OPERATE);
    auto des = page<DesignatesSettingsPanel>();
    auto rx = page<ReceiverMissionPanel>();
    auto sl = page<SlaveMissionPanel>();

    // One refused action: its label for the trace, the clicks that trigger it, the report expected
    // and the method that must have been called.
    struct Case
    {
        const char *what;
        // The actions capture the pages by reference and run later in the loop, so the pages have
        // to outlive the array, as they do here.
        std::function<void()> press;
        std::string report;
        std::string method;
    };
    const Case cases[] = {
        {"designate",
         [&] {
             clickCell(des->table(), 0, 0);
             QTest::mouseClick(des->removeButton(), Qt::LeftButton);
         },
         "Failed to remove designate. The following errors occurred: <br>|Designate - Unknown Error (11)",
         ClientTest::path("Designate", "Remove")},
        {"receiver",
         [&] {
             clickCell(rx->receiverTable(), 0, 1);
             QTest::mouseClick(rx->deleteButton(), Qt::LeftButton);
         },
         "Failed to delete receiver. The following errors occurred: <br>|Receiver - Receiver in use",
         ClientTest::path("Receiver", "RemoveReceiver")},
        {"source",
         [&] {
             clickCell(sl->table(), 0, 0);
             QTest::mouseClick(sl->deleteButton(), Qt::LeftButton);
         },
         "Failed to delete slave source. The following errors occurred: <br>|Source - Source is active",
         ClientTest::path("Slave", "DeleteSource")},
        {"channel mapping",
         [&] {
             rx->tabs()->setCurrentIndex(1);
             QTableView *table = rx->channelTable();
             // Row 1 is channel 1, shown as "2", which start() mapped to rx-2 with Channel 2. The
             // report names the channel as the table shows it.
             const QModelIndex cell = table->model()->index(1, 2); // tracking channel 2
             table->setCurrentIndex(cell);
             table->edit(cell);
             QComboBox *combo = nullptr;
             // An ASSERT inside the lambda leaves just the lambda; the loop below then goes on and
             // waits for a report.
             ASSERT_TRUE(waitUntil([&] { return (combo = table->viewport()->findChild<QComboBox *>()) != nullptr; }));
             // Picks Combiner, which differs from the current Channel 2, so that there is a change
             // to send.
             combo->setCurrentIndex(2);
             QTest::keyClick(combo, Qt::Key_Return);
         },
         "Failed to set the channel mapping. The following errors occurred: <br>|"
         "Tracking Channel 2 - No such receiver",
         ClientTest::path("Receiver", "SetChannelMapping")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Created before the action and anew for each case, so that a report cannot be counted for
        // the wrong one.
        ErrorDialogReader reader;
        c.press();
        EXPECT_TRUE(waitUntil([&] { return !reader.seen().isEmpty(); }));
        // Exactly one call: a refused action is not repeated on its own.
        EXPECT_EQ(fake.callCount(c.method), 1);
        EXPECT_EQ(onlyReport(reader), c.report);
    }
    // No event was pushed and nothing was removed, so the three lists still have both rows.
    for (QTableView *table : {des->table(), rx->receiverTable(), sl->table()})
        EXPECT_EQ(table->model()->rowCount(), 2);
    // The cell shows the controller's mapping again and not the Combiner that was picked in the
    // editor.
    EXPECT_EQ(rx->channelTable()->model()->index(1, 2).data().toString(), "Channel 2");
}
