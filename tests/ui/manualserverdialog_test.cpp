// The manual server dialog: adding and editing saved controllers through the
// server model, staying open on a refusal.
#include "uitest.h"

#include "ui/manualserverdialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest/QTest>

using namespace Veltrane;
using namespace Veltrane::Test;

namespace {

// Finds the form's fields by their object names and drives them as an operator would. What a save
// did is then read from the server model in appData, as an open dialog alone does not show whether
// anything was stored.
class ManualServerDialogTest : public ServerListTest
{
protected:
    QLineEdit *name(QDialog &dialog) { return dialog.findChild<QLineEdit *>(QStringLiteral("name")); }
    QLineEdit *ip(QDialog &dialog) { return dialog.findChild<QLineEdit *>(QStringLiteral("ipAddress")); }
    QSpinBox *port(QDialog &dialog) { return dialog.findChild<QSpinBox *>(QStringLiteral("port")); }

    // Fills the form, presses Save; true when the dialog accepted.
    bool saveWith(ManualServerDialog &dialog, const QString &newName, const QString &address, int newPort)
    {
        // The dialog has to be visible before Save is pressed: the return value takes a hidden
        // dialog as half the proof of acceptance, and one that was not shown would be hidden from
        // the start.
        dialog.show();
        name(dialog)->setText(newName);
        ip(dialog)->setText(address);
        // QSpinBox clamps to its range, here 100 to 65535, so a newPort outside it would save
        // another port than the test names.
        port(dialog)->setValue(newPort);
        QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("saveButton")), Qt::LeftButton);
        // Hidden alone would also fit a cancelled dialog, so the result code is checked too.
        return !dialog.isVisible() && dialog.result() == QDialog::Accepted;
    }

    QList<ServerEntry> saved() const { return appData->serverModel()->servers().values(); }
};

} // namespace

TEST_F(ManualServerDialogTest, FormStartsEmptyOnTheControllersPort)
{
    ManualServerDialog dialog(appData, false);
    EXPECT_EQ(dialog.windowTitle(), "Add Server");
    EXPECT_EQ(dialog.objectName(), "Veltrane__ManualServerDialog");
    EXPECT_EQ(name(dialog)->text(), "");
    EXPECT_EQ(ip(dialog)->text(), "");
    EXPECT_EQ(port(dialog)->value(), 50051);
    EXPECT_EQ(port(dialog)->minimum(), 100);
    EXPECT_EQ(port(dialog)->maximum(), 65535);
    EXPECT_EQ(dialog.findChild<QLabel *>(QStringLiteral("labelName_2"))->text(), "IP Address:");
    EXPECT_EQ(ManualServerDialog(appData, true).windowTitle(), "Edit Server");
}

TEST_F(ManualServerDialogTest, AddsANewControllerButNotOneSavedAlready)
{
    save("Mast A", "192.168.1.20", 50051);
    {
        ManualServerDialog dialog(appData, false);
        // The name differs and only address and port match the saved entry, so it is that pair
        // that makes a duplicate.
        EXPECT_FALSE(saveWith(dialog, "Twin", "192.168.1.20", 50051));
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(saved().size(), 1);
        // Corrected, it goes through.
        port(dialog)->setValue(50052);
        // Save is clicked directly because the refused dialog is still open with its name and
        // address; port 50052 is the one change that makes the pair new.
        QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("saveButton")), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    ASSERT_EQ(saved().size(), 2);

    ManualServerDialog dialog(appData, false);
    // The blanks around the address are trimmed: the stored entry below compares equal to one
    // built from plain 10.0.0.9.
    EXPECT_TRUE(saveWith(dialog, "Mast B", "  10.0.0.9 ", 60000));
    const ServerEntry added = dialog.serverEntry();
    EXPECT_FALSE(added.id().isEmpty());
    EXPECT_EQ(appData->serverModel()->servers().value(added.id()),
              ServerEntry(added.id(), "10.0.0.9", 60000, "Mast B", QString()));
}

TEST_F(ManualServerDialogTest, TextThatIsNoAddressIsNotSaved)
{
    ManualServerDialog dialog(appData, false);
    // One dialog serves all the texts, so a refusal must leave it usable for the next. Besides
    // plain non-addresses, the list has a number above 255, a scope id, and addresses with the
    // port typed into the wrong field.
    for (const char *text : {"", "controller.local", "300.1.1.1", "10.0.0.1:50051", "fe80::1%eth0", "[::1]:50051"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(saveWith(dialog, "Bad", text, 50051));
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(ip(dialog)->property("valid"), QVariant(false));
    }
    EXPECT_TRUE(saved().isEmpty());
    // Typing clears the mark.
    QTest::keyClicks(ip(dialog), "1");
    // An invalid QVariant means the property is no longer set at all, which is different from it
    // holding true.
    EXPECT_FALSE(ip(dialog)->property("valid").isValid());
}

TEST_F(ManualServerDialogTest, AnIPv6AddressIsSavedBareAndTargetedInBrackets)
{
    ManualServerDialog dialog(appData, false);
    ASSERT_TRUE(saveWith(dialog, "Loopback 6", " ::1 ", 50061));
    const ServerEntry added = appData->serverModel()->servers().value(dialog.serverEntry().id());
    EXPECT_EQ(added.address(), QHostAddress(QHostAddress::LocalHostIPv6));
    // The brackets keep the colons of the address apart from the one before the port; they belong
    // to the target text and not to the stored address.
    EXPECT_EQ(added.toString(), "[::1]:50061");

    // Edited, it shows the bare address again.
    ManualServerDialog edit(appData, true);
    edit.setServerEntry(added);
    EXPECT_EQ(ip(edit)->text(), "::1");
}

TEST_F(ManualServerDialogTest, EditsNameAddressAndPortButRefusesAClash)
{
    const ServerEntry a = save("Mast A", "192.168.1.20", 50051);
    save("Mast B", "192.168.1.21", 50051);

    ManualServerDialog rename(appData, true);
    rename.setServerEntry(a);
    EXPECT_EQ(name(rename)->text(), "Mast A");
    EXPECT_EQ(ip(rename)->text(), "192.168.1.20");
    EXPECT_EQ(port(rename)->value(), 50051);
    // Address and port stay as they were, so the check for duplicates must not count the entry
    // being edited as a clash with itself.
    EXPECT_TRUE(saveWith(rename, "Mast A (north)", "192.168.1.20", 50051));
    EXPECT_EQ(appData->serverModel()->servers().value(a.id()).name(), "Mast A (north)");

    ManualServerDialog clash(appData, true);
    clash.setServerEntry(appData->serverModel()->servers().value(a.id()));
    EXPECT_FALSE(saveWith(clash, "Mast A", "192.168.1.21", 50051));
    EXPECT_TRUE(clash.isVisible());
    EXPECT_EQ(appData->serverModel()->servers().value(a.id()).toString(), "192.168.1.20:50051");

    ManualServerDialog move(appData, true);
    move.setServerEntry(appData->serverModel()->servers().value(a.id()));
    EXPECT_TRUE(saveWith(move, "Mast A", "192.168.1.40", 50070));
    EXPECT_EQ(appData->serverModel()->servers().value(a.id()).toString(), "192.168.1.40:50070");
    // Still two entries after a rename, a refusal and a move: an edit replaces the entry under its
    // id and does not add one.
    EXPECT_EQ(saved().size(), 2);
}

TEST_F(ManualServerDialogTest, EditKeepsTheHardwareId)
{
    ServerEntry entry(QString(), "192.168.1.20", 50051, "Mast A", "NV-0042");
    // The entry is built without an id and gets one here; the lookup at the end of the test
    // depends on it.
    ASSERT_FALSE(appData->serverModel()->addServer(entry));
    ManualServerDialog dialog(appData, true);
    dialog.setServerEntry(entry);
    // saveWith sets name, address and port alone, so the hardware id has to be carried over from
    // the entry being edited.
    EXPECT_TRUE(saveWith(dialog, "Mast A2", "192.168.1.20", 50051));
    EXPECT_EQ(appData->serverModel()->servers().value(entry.id()).hardwareId(), "NV-0042");
}
