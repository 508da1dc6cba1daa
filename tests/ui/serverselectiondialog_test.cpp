// The server selection dialog: lists that follow the server model, one row
// with buttons at a time, connect and close requests, add, edit and delete.
#include "uitest.h"

#include "ui/manualserverdialog.h"
#include "ui/serverselectiondialog.h"
#include "widgets/serverlistrows.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <QtTest/QTest>

#include <functional>

using namespace Veltrane;
using namespace Veltrane::Test;

namespace {

// Finds the list by object name, because the dialog is driven here only through its widgets. A
// renamed list gives a null pointer, which the tests dereference unchecked.
QListWidget *savedList(const QDialog &dialog)
{
    return dialog.findChild<QListWidget *>(QStringLiteral("savedList"));
}

// Same lookup for the list filled from beacons; object names must stay unique in the dialog for
// both helpers to be reliable.
QListWidget *detectedList(const QDialog &dialog)
{
    return dialog.findChild<QListWidget *>(QStringLiteral("detectedList"));
}

// A row is a list item plus the widget set on it, and this returns the widget. The cast gives null
// when that widget is not a Row, so the template argument must match the list:
// ServerListItemWidget for saved rows, BeaconListItemWidget for detected ones.
template <class Row>
Row *rowAt(QListWidget *list, int index)
{
    return qobject_cast<Row *>(list->itemWidget(list->item(index)));
}

// The name is the label's object name, not its text, and the label must exist, since the result is
// dereferenced directly.
QString label(const QWidget *row, const char *name)
{
    return row->findChild<QLabel *>(QLatin1String(name))->text();
}

// Uses isHidden() and not isVisible(): a child of a dialog that is not on screen is never visible,
// whereas isHidden() tells whether the button itself is hidden. The connect button stands for the
// row's whole set.
bool buttonsShown(const QWidget *row)
{
    return !row->findChild<QPushButton *>(QStringLiteral("connectButton"))->isHidden();
}

// Clicks a row where an operator would: on its name.
void clickRow(QWidget *row)
{
    QTest::mouseClick(row->findChild<QLabel *>(QStringLiteral("labelName")), Qt::LeftButton);
}

// Runs action once the next modal manual server dialog is up.
void whenManualDialogOpens(std::function<void(ManualServerDialog *)> action)
{
    // The timer fires once an event loop runs, and that is the modal dialog's own loop when the
    // click that opens it blocks. So this must be called before that click. The action is captured
    // by value because this function has returned by then.
    QTimer::singleShot(0, [action] {
        ManualServerDialog *dialog = nullptr;
        // The timer can fire before the dialog has become the active modal widget, so this polls.
        // The assignment inside the condition is intended: null reads as not yet.
        waitUntil([&] { return (dialog = qobject_cast<ManualServerDialog *>(QApplication::activeModalWidget())); });
        // Leaves only this lambda on failure. The action is then skipped while the calling test
        // goes on.
        ASSERT_TRUE(dialog);
        action(dialog);
    });
}

// Sets the values directly, without key events. The spin box clamps a port outside its range, so
// pass one that fits.
void fill(ManualServerDialog *dialog, const QString &name, const QString &address, int port)
{
    dialog->findChild<QLineEdit *>(QStringLiteral("name"))->setText(name);
    dialog->findChild<QLineEdit *>(QStringLiteral("ipAddress"))->setText(address);
    dialog->findChild<QSpinBox *>(QStringLiteral("port"))->setValue(port);
}

// Looks up a QAbstractButton so that one helper serves both push buttons and tool buttons, such as
// the row's editButton.
void click(QWidget *parent, const char *button)
{
    QTest::mouseClick(parent->findChild<QAbstractButton *>(QLatin1String(button)), Qt::LeftButton);
}

using ServerSelectionDialogTest = ServerListTest;

} // namespace

// Two servers and one beacon exist before the dialog is built, which covers the initial fill; all
// later changes must reach the open dialog through the model.
TEST_F(ServerSelectionDialogTest, ListsFollowTheServerModel)
{
    const ServerEntry a = save("Mast A", "192.168.1.20", 50051);
    const ServerEntry b = save("Mast B", "192.168.1.21", 50051);
    hear("Heard 1", "10.0.0.7", 50052);

    ServerSelectionDialog dialog(appData);
    EXPECT_EQ(dialog.windowTitle(), "Server Selection");
    QListWidget *saved = savedList(dialog);
    QListWidget *detected = detectedList(dialog);
    ASSERT_EQ(saved->count(), 2);
    ASSERT_EQ(detected->count(), 1);
    EXPECT_EQ(saved->item(0)->type(), 1000);
    // In id order.
    const bool aFirst = a.id() < b.id();
    // Ids need not rise in the order of saving, so the expected order is worked out from the ids
    // themselves.
    EXPECT_EQ(rowAt<ServerListItemWidget>(saved, 0)->serverEntry(), aFirst ? a : b);
    EXPECT_EQ(rowAt<ServerListItemWidget>(saved, 1)->serverEntry(), aFirst ? b : a);
    EXPECT_EQ(label(rowAt<BeaconListItemWidget>(detected, 0), "labelAddress"), "10.0.0.7:50052");

    // A controller announced again under its "address:port" keeps its row.
    emit appData->serverModel()->beaconAdded(Beacon(QDateTime::currentDateTime(), QHostAddress("10.0.0.7"), 50052,
                                                    "Heard 1 renamed", "SIM-50052"));
    // The signal was emitted directly and not through onBeaconReceived, so it is the dialog's
    // handling of a repeated announcement that keeps one row and refreshes its name.
    ASSERT_EQ(detected->count(), 1);
    EXPECT_EQ(label(rowAt<BeaconListItemWidget>(detected, 0), "labelName"), "Heard 1 renamed");
    hear("Heard 2", "10.0.0.8", 50051);
    EXPECT_EQ(detected->count(), 2);

    // Saved later, edited, and silent controllers dropped by the model.
    ServerEntry c = save("Mast C", "192.168.1.22", 50051);
    EXPECT_EQ(saved->count(), 3);
    // Keeps the id and the address but changes port and name, so the update must find the existing
    // row by id.
    c = ServerEntry(c.id(), c.address(), 50060, "Mast C2", QString());
    // A false result means that the change was accepted.
    ASSERT_FALSE(appData->serverModel()->updateServer(c));
    EXPECT_EQ(saved->count(), 3);
    // The row is searched by id, as its position depends on the id order. Counting the matches
    // catches both a lost row and a doubled one.
    int shown = 0;
    for (int i = 0; i < saved->count(); ++i) {
        const auto *row = rowAt<ServerListItemWidget>(saved, i);
        if (row->serverEntry().id() == c.id()) {
            EXPECT_EQ(label(row, "labelName"), "Mast C2");
            EXPECT_EQ(label(row, "labelAddress"), "192.168.1.22:50060");
            ++shown;
        }
    }
    EXPECT_EQ(shown, 1);
    // The time is passed in, so a moment 16 seconds ahead ages both beacons out without any
    // waiting.
    appData->serverModel()->expireBeacons(QDateTime::currentDateTime().addSecs(16));
    EXPECT_EQ(detected->count(), 0);
}

TEST_F(ServerSelectionDialogTest, AFloodOfBeaconsLeavesTheNewestRows)
{
    save("Mast A", "192.168.1.20", 50051);
    ServerSelectionDialog dialog(appData);
    const QDateTime t0 = QDateTime::currentDateTime();
    ServerModel &model = *appData->serverModel();
    auto beacon = [&](int i, const QDateTime &when) {
        return Beacon(when, QHostAddress(QStringLiteral("10.1.%1.%2").arg(i / 200).arg(i % 200 + 1)), 50051,
                      QStringLiteral("Flood %1").arg(i), QString());
    };
    // Controller 0 keeps beaconing all along; the others are heard once each.
    for (int i = 0; i < 300; ++i) {
        // Times are one millisecond apart, so the order of last hearing is definite. Controller 0
        // is heard again in each round and ends at t0 plus 299 ms, level with controller 299.
        model.onBeaconReceived(beacon(i, t0.addMSecs(i)));
        model.onBeaconReceived(beacon(0, t0.addMSecs(i)));
    }

    QListWidget *detected = detectedList(dialog);
    ASSERT_EQ(detected->count(), ServerModel::MaxBeacons);
    QStringList names;
    for (int i = 0; i < detected->count(); ++i)
        names << label(rowAt<BeaconListItemWidget>(detected, i), "labelName");
    // Controller 0 was heard first of all, so dropping by first hearing would lose it. It takes
    // one of the 256 places and leaves 255 for controllers 1 to 299, which drops 299 - 255 = 44 of
    // them.
    EXPECT_TRUE(names.contains("Flood 0"));
    // 300 heard, 256 kept: controllers 1 to 44 were heard longest ago.
    for (int i = 1; i < 300; ++i)
        EXPECT_EQ(names.contains(QStringLiteral("Flood %1").arg(i)), i > 44) << i;
    EXPECT_EQ(savedList(dialog)->count(), 1);
}

TEST_F(ServerSelectionDialogTest, OnlyTheSelectedRowShowsItsButtons)
{
    save("Mast A", "192.168.1.20", 50051);
    save("Mast B", "192.168.1.21", 50051);
    hear("Heard 1", "10.0.0.7", 50052);
    ServerSelectionDialog dialog(appData);
    dialog.show();
    QListWidget *saved = savedList(dialog);
    QListWidget *detected = detectedList(dialog);
    // Named by position, not by server: which mast comes first depends on the ids.
    auto *first = rowAt<ServerListItemWidget>(saved, 0);
    auto *second = rowAt<ServerListItemWidget>(saved, 1);
    auto *beacon = rowAt<BeaconListItemWidget>(detected, 0);
    EXPECT_FALSE(buttonsShown(first) || buttonsShown(second) || buttonsShown(beacon));

    clickRow(second);
    EXPECT_EQ(saved->currentRow(), 1);
    EXPECT_TRUE(buttonsShown(second));
    EXPECT_FALSE(buttonsShown(first));
    // buttonsShown() looks at the connect button alone, so the edit button is checked separately.
    EXPECT_FALSE(second->findChild<QToolButton *>(QStringLiteral("editButton"))->isHidden());

    clickRow(beacon);
    // Two separate lists must act as one selection. Qt keeps the current item apart from the
    // selected items, so clearing just one of them would leave a trace in the other list.
    EXPECT_EQ(saved->currentItem(), nullptr);
    EXPECT_TRUE(saved->selectedItems().isEmpty());
    EXPECT_EQ(detected->currentRow(), 0);
    EXPECT_TRUE(buttonsShown(beacon));
    EXPECT_FALSE(buttonsShown(second));

    clickRow(first);
    EXPECT_EQ(detected->currentItem(), nullptr);
    EXPECT_FALSE(buttonsShown(beacon));
    EXPECT_TRUE(buttonsShown(first));
    // The row keeps its height when its buttons come and go.
    EXPECT_EQ(saved->item(0)->sizeHint(), first->sizeHint());
}

TEST_F(ServerSelectionDialogTest, ConnectAcceptsTheDialogThenNamesTheTarget)
{
    save("Mast A", "192.168.1.20", 50051);
    hear("Heard 1", "10.0.0.7", 50052);
    // The same steps run for both lists, each time with a fresh dialog, since connecting closes
    // it.
    for (const char *list : {"savedList", "detectedList"}) {
        SCOPED_TRACE(list);
        ServerSelectionDialog dialog(appData);
        dialog.show();
        QStringList events;
        // Both signals write into one list, so their order is checked and not just their arrival.
        QObject::connect(&dialog, &QDialog::finished, [&](int result) { events << QString("finished %1").arg(result); });
        QObject::connect(&dialog, &ServerSelectionDialog::connectRequested,
                         [&](const QString &uri) { events << "connect " + uri; });
        QWidget *row = dialog.findChild<QListWidget *>(QLatin1String(list))->itemWidget(
            dialog.findChild<QListWidget *>(QLatin1String(list))->item(0));
        // The connect button is hidden until its row is selected, so this click has to come first.
        clickRow(row);
        click(row, "connectButton");
        // Wrapping the name in a QString compares the text; two plain char pointers would compare
        // addresses.
        const QString uri = QString(list) == "savedList" ? "192.168.1.20:50051" : "10.0.0.7:50052";
        // The 1 is QDialog::Accepted. The dialog has finished before the target is announced, so a
        // listener to connectRequested does not run while it is still open.
        EXPECT_EQ(events, (QStringList{"finished 1", "connect " + uri}));
        EXPECT_FALSE(dialog.isVisible());
    }
}

TEST_F(ServerSelectionDialogTest, EveryWayOfClosingIsTheCloseButton)
{
    enum How { Button, Escape, WindowClose, ProgramClose };
    struct Case
    {
        bool exitMode;
        How how;
        QStringList expected;
    };
    // The mode decides which signal follows the rejected result, and the three user actions must
    // not differ. A close() from the program is the exception: it finishes the dialog but raises
    // neither signal.
    const Case cases[] = {
        {true, Button, {"finished 0", "exit"}},   {true, Escape, {"finished 0", "exit"}},
        {true, WindowClose, {"finished 0", "exit"}}, {false, Button, {"finished 0", "close"}},
        {false, Escape, {"finished 0", "close"}}, {false, WindowClose, {"finished 0", "close"}},
        {true, ProgramClose, {"finished 0"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "exit mode " << c.exitMode << ", way " << c.how);
        ServerSelectionDialog dialog(appData);
        dialog.setExitMode(c.exitMode);
        EXPECT_EQ(dialog.findChild<QPushButton *>(QStringLiteral("closeButton"))->text(),
                  c.exitMode ? "Exit" : "Close");
        dialog.show();
        // Escape and the window close need a native window that is up; windowHandle() is null
        // before one exists.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        QStringList events;
        QObject::connect(&dialog, &QDialog::finished, [&](int result) { events << QString("finished %1").arg(result); });
        QObject::connect(&dialog, &ServerSelectionDialog::exitClicked, [&] { events << "exit"; });
        QObject::connect(&dialog, &ServerSelectionDialog::closeClicked, [&] { events << "close"; });
        switch (c.how) {
        case Button:
            click(&dialog, "closeButton");
            break;
        case Escape:
            QTest::keyClick(&dialog, Qt::Key_Escape);
            break;
        case WindowClose:
            dialog.windowHandle()->close(); // as the window manager's close button does
            break;
        case ProgramClose:
            dialog.close();
            break;
        }
        EXPECT_EQ(events, c.expected);
        EXPECT_FALSE(dialog.isVisible());
    }
}

TEST_F(ServerSelectionDialogTest, EnterDoesNotExit)
{
    ServerSelectionDialog dialog(appData);
    dialog.setExitMode(true);
    dialog.show();
    QSignalSpy exits(&dialog, &ServerSelectionDialog::exitClicked);
    // QDialog passes Return to a default button, and push buttons in a dialog are auto-default
    // unless told otherwise. Without care the key would press Exit.
    QTest::keyClick(&dialog, Qt::Key_Return);
    EXPECT_EQ(exits.size(), 0);
    EXPECT_TRUE(dialog.isVisible());
}

TEST_F(ServerSelectionDialogTest, DeleteRemovesTheRowAtOnce)
{
    const ServerEntry a = save("Mast A", "192.168.1.20", 50051);
    ServerSelectionDialog dialog(appData);
    dialog.show();
    QListWidget *saved = savedList(dialog);
    // A QPointer turns null when the widget is destroyed, which the last check relies on; a plain
    // pointer would dangle.
    QPointer<QWidget> row = saved->itemWidget(saved->item(0));
    clickRow(row);
    click(row, "deleteButton");
    // Checked right after the click, before waiting: the row must not linger until a later event.
    EXPECT_EQ(saved->count(), 0);
    EXPECT_FALSE(appData->serverModel()->servers().contains(a.id()));
    // The click comes from a button inside the row, so the widget cannot be destroyed within that
    // call and may outlive its list item for a while.
    EXPECT_TRUE(waitUntil([&] { return row.isNull(); }));
}

TEST_F(ServerSelectionDialogTest, AddAndEditGoThroughTheManualServerDialog)
{
    const ServerEntry a = save("Mast A", "192.168.1.20", 50051);
    ServerSelectionDialog dialog(appData);
    dialog.show();
    QListWidget *saved = savedList(dialog);

    // A clash stays open until cancelled; then a new controller is added.
    bool stayedOpen = false;
    // Set up before the click on addButton, which does not return until the manual dialog has
    // closed. That is also why capturing locals by reference works.
    whenManualDialogOpens([&](ManualServerDialog *manual) {
        EXPECT_EQ(manual->windowTitle(), "Add Server");
        // Only the name differs from Mast A; the same address and port make the clash.
        fill(manual, "Twin", "192.168.1.20", 50051);
        click(manual, "saveButton");
        // Read before cancelling, as the dialog is closed either way by the time the click
        // returns. Without the cancel, that click would never return.
        stayedOpen = manual->isVisible();
        click(manual, "cancelButton");
    });
    click(&dialog, "addButton");
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(saved->count(), 1);

    whenManualDialogOpens([&](ManualServerDialog *manual) {
        fill(manual, "Mast B", "192.168.1.30", 50055);
        click(manual, "saveButton");
    });
    click(&dialog, "addButton");
    ASSERT_EQ(saved->count(), 2);
    EXPECT_EQ(appData->serverModel()->servers().size(), 2);

    // Edit: the dialog comes filled in; the row follows the saved change.
    ServerListItemWidget *row = nullptr;
    // Mast B may sort above Mast A, so the row is found by id.
    for (int i = 0; i < saved->count(); ++i) {
        if (rowAt<ServerListItemWidget>(saved, i)->serverEntry().id() == a.id())
            row = rowAt<ServerListItemWidget>(saved, i);
    }
    ASSERT_TRUE(row);
    clickRow(row);
    whenManualDialogOpens([&](ManualServerDialog *manual) {
        EXPECT_EQ(manual->windowTitle(), "Edit Server");
        EXPECT_EQ(manual->findChild<QLineEdit *>(QStringLiteral("name"))->text(), "Mast A");
        EXPECT_EQ(manual->findChild<QLineEdit *>(QStringLiteral("ipAddress"))->text(), "192.168.1.20");
        // Address and port stay as they were, so an entry must not count as clashing with itself.
        manual->findChild<QLineEdit *>(QStringLiteral("name"))->setText("Mast A (north)");
        click(manual, "saveButton");
    });
    click(row, "editButton");
    // The pointer from before the edit is still used: the row is updated in place and not
    // replaced.
    EXPECT_EQ(label(row, "labelName"), "Mast A (north)");
    EXPECT_EQ(saved->count(), 2);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}
