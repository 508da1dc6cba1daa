// The server selection's list rows: a saved server and a heard controller.
#include "widgets/serverlistrows.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest/QTest>

using namespace Veltrane;

namespace {

// An absent label gives text such as "<missing labelName>" instead of a null dereference, so the
// comparison fails with the label's name in its message.
QString text(const QWidget &row, const char *label)
{
    const auto *found = row.findChild<QLabel *>(QLatin1String(label));
    return found ? found->text() : QStringLiteral("<missing %1>").arg(QLatin1String(label));
}

// Matches by object name and by Button type together, and gives null if no child fits both; the
// callers use the result unchecked. The edit and delete buttons are QToolButtons, so those calls
// must name the type.
template <class Button = QPushButton>
Button *button(const QWidget &row, const char *name)
{
    return row.findChild<Button *>(QLatin1String(name));
}

const ServerEntry Saved(QStringLiteral("{7d5c3c8e-0d0f-4b35-9a43-2a0c1c7e6f10}"), QStringLiteral("192.168.1.20"),
                        50051, QStringLiteral("Mast 1"), QString());

// Only the time and the name vary; address, port and hardware ID stay fixed, so two results stand
// for the same controller heard twice.
Beacon heard(const QDateTime &lastSeen, const QString &name = QStringLiteral("Mast 2"))
{
    return Beacon(lastSeen, QHostAddress(QStringLiteral("10.0.0.7")), 50052, name, QStringLiteral("NV-0042"));
}

} // namespace

TEST(ServerListItemWidget, ShowsTheEntryAndHandsItOnFromItsButtons)
{
    ServerListItemWidget row;
    EXPECT_EQ(row.objectName(), "Veltrane__ServerListItemWidget");
    EXPECT_EQ(text(row, "labelNameStatic"), "Name:");
    EXPECT_EQ(text(row, "labelAddressStatic"), "URI:");
    EXPECT_EQ(text(row, "labelName"), "");
    EXPECT_EQ(text(row, "labelAddress"), "");
    // isHidden() tells whether the button itself is hidden. The row is not on screen yet, so
    // isVisible() would be false here whatever the row did.
    for (const char *name : {"connectButton", "editButton", "deleteButton"})
        EXPECT_TRUE(button<QAbstractButton>(row, name)->isHidden()) << name;

    row.setServerEntry(Saved);
    EXPECT_EQ(text(row, "labelName"), "Mast 1");
    EXPECT_EQ(text(row, "labelAddress"), "192.168.1.20:50051");

    row.setButtonsVisible(true);
    row.show();
    QSignalSpy connects(&row, &ServerListItemWidget::connectRequested);
    QSignalSpy edits(&row, &ServerListItemWidget::editClicked);
    QSignalSpy deletes(&row, &ServerListItemWidget::deleteClicked);
    QTest::mouseClick(button(row, "connectButton"), Qt::LeftButton);
    QTest::mouseClick(button<QToolButton>(row, "editButton"), Qt::LeftButton);
    QTest::mouseClick(button<QToolButton>(row, "deleteButton"), Qt::LeftButton);
    // The size is asserted before at(0) is read, as an empty spy has no first entry. Connect
    // carries only the joined host and port, while edit and delete carry the whole entry.
    ASSERT_EQ(connects.size(), 1);
    EXPECT_EQ(connects.at(0).at(0).toString(), "192.168.1.20:50051");
    ASSERT_EQ(edits.size(), 1);
    EXPECT_EQ(edits.at(0).at(0).value<ServerEntry>(), Saved);
    ASSERT_EQ(deletes.size(), 1);
    EXPECT_EQ(deletes.at(0).at(0).value<ServerEntry>(), Saved);

    row.setButtonsVisible(false);
    for (const char *name : {"connectButton", "editButton", "deleteButton"})
        EXPECT_TRUE(button<QAbstractButton>(row, name)->isHidden()) << name;
}

TEST(ServerListItemWidget, HiddenButtonsEmitNothing)
{
    ServerListItemWidget row;
    row.setServerEntry(Saved);
    row.show();
    QSignalSpy connects(&row, &ServerListItemWidget::connectRequested);
    QSignalSpy edits(&row, &ServerListItemWidget::editClicked);
    QSignalSpy deletes(&row, &ServerListItemWidget::deleteClicked);
    // click() works on a button that is not visible and is ignored only by a disabled one, so it
    // tests that the row itself keeps a hidden button silent.
    button(row, "connectButton")->click();
    button<QToolButton>(row, "editButton")->click();
    button<QToolButton>(row, "deleteButton")->click();
    EXPECT_EQ(connects.size() + edits.size() + deletes.size(), 0);
}

TEST(ServerListItemWidget, ShowsControllerTextsAsPlainText)
{
    ServerListItemWidget row;
    row.setServerEntry(ServerEntry(QStringLiteral("{1}"), QStringLiteral("10.1.1.1"), 50051,
                                   QStringLiteral("<b>Mast</b> &amp; <img src=x>"), QString()));
    const auto *name = row.findChild<QLabel *>(QStringLiteral("labelName"));
    // text() returns the source string in either format, so comparing it would also pass for a
    // label that renders the tags. The format check shows that they stay literal.
    EXPECT_EQ(name->textFormat(), Qt::PlainText);
    EXPECT_EQ(name->text(), "<b>Mast</b> &amp; <img src=x>");
}

TEST(BeaconListItemWidget, ShowsTheControllerAndConnectsToIt)
{
    BeaconListItemWidget row;
    EXPECT_EQ(row.objectName(), "Veltrane__BeaconListItemWidget");
    EXPECT_EQ(text(row, "labelHwidStatic"), "Hardware ID:");
    EXPECT_TRUE(button(row, "connectButton")->isHidden());

    row.setBeacon(heard(QDateTime::currentDateTime()));
    EXPECT_EQ(text(row, "labelName"), "Mast 2");
    EXPECT_EQ(text(row, "labelHwid"), "NV-0042");
    EXPECT_EQ(text(row, "labelAddress"), "10.0.0.7:50052");
    for (const char *label : {"labelName", "labelHwid", "labelAddress"})
        EXPECT_EQ(row.findChild<QLabel *>(QLatin1String(label))->textFormat(), Qt::PlainText) << label;

    row.show();
    QSignalSpy connects(&row, &BeaconListItemWidget::connectRequested);
    // setButtonsVisible() has not been called yet, so this click must stay silent even with the
    // row shown.
    button(row, "connectButton")->click();
    EXPECT_EQ(connects.size(), 0);
    row.setButtonsVisible(true);
    QTest::mouseClick(button(row, "connectButton"), Qt::LeftButton);
    ASSERT_EQ(connects.size(), 1);
    EXPECT_EQ(connects.at(0).at(0).toString(), "10.0.0.7:50052");
}

TEST(BeaconListItemWidget, TheSameControllerHeardAgainChangesNothing)
{
    BeaconListItemWidget row;
    const QDateTime first = QDateTime::currentDateTime();
    row.setBeacon(heard(first));
    // Differs from the beacon before only in its time, and the row keeps the earlier one:
    // beacon().lastSeen() is not the latest time the controller was heard.
    row.setBeacon(heard(first.addSecs(5)));
    EXPECT_EQ(row.beacon().lastSeen(), first);

    row.setBeacon(heard(first.addSecs(6), QStringLiteral("Mast 2b")));
    EXPECT_EQ(text(row, "labelName"), "Mast 2b");
}
