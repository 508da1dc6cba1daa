/*
 * Checks how a form's editors behave between a failed read of their value and the next good one.
 * Each test builds a fresh form whose change tracker and read tracker share the same editors, then
 * feeds statuses to the read tracker and looks at the enabled state, tooltip and modified mark. A
 * failed status makes an editor unread; a good one, typing in the line edit, or the editor's
 * destruction ends that.
 */
#include "widgets/changetracker.h"
#include "widgets/readtracker.h"
#include "widgets/switchbutton.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

using namespace Veltrane;

namespace {

QString describe(const Core::Status &status)
{
    return status.message().isEmpty() ? QStringLiteral("code %1").arg(status.code()) : status.message();
}

// The angle brackets show that the message is escaped before it goes into a tooltip, which Qt may
// render as rich text.
const Core::Status refused(3, QStringLiteral("not <now>"));

// A tracked spin box, switch and line edit, as a form has them.
struct Form
{
    Form()
    {
        auto *layout = new QVBoxLayout(&window);
        for (QWidget *editor : {static_cast<QWidget *>(spin), static_cast<QWidget *>(toggle),
                                static_cast<QWidget *>(line)}) {
            layout->addWidget(editor);
            changes.add(editor);
        }
        spin->setToolTip(QStringLiteral("Valid Range is 0 to 99."));
    }

    // Members are destroyed in reverse order: both trackers go before the window, which owns the
    // editors through its layout and deletes them.
    QWidget window;
    QSpinBox *spin = new QSpinBox;
    SwitchButton *toggle = new SwitchButton;
    QLineEdit *line = new QLineEdit;
    ChangeTracker changes;
    ReadTracker reads{&changes, &describe};
};

} // namespace

TEST(ReadTracker, AnUnreadEditorIsDisabledUnmarkedAndSaysWhyUntilARead)
{
    Form form;
    form.changes.mark(form.spin);
    form.changes.mark(form.toggle);

    EXPECT_FALSE(form.reads.record({form.spin, form.toggle}, refused));
    for (QWidget *editor : {static_cast<QWidget *>(form.spin), static_cast<QWidget *>(form.toggle)}) {
        EXPECT_TRUE(form.reads.isUnread(editor));
        EXPECT_FALSE(editor->isEnabled());
        EXPECT_EQ(editor->toolTip(), QStringLiteral("Could not be read: not &lt;now&gt;"));
        // The mark from before is gone, and nothing marks it meanwhile.
        EXPECT_FALSE(form.changes.isModified(editor));
    }
    form.toggle->setChecked(!form.toggle->isChecked());
    emit form.spin->editingFinished();
    EXPECT_FALSE(form.changes.anyModified());
    // One unread editor in the list is enough: the line edit was never recorded as failed, the
    // spin box was.
    EXPECT_TRUE(form.reads.anyUnread({form.line, form.spin}));

    // The form's own rule enables it meanwhile: it stays disabled until read.
    form.spin->setEnabled(true);
    EXPECT_FALSE(form.spin->isEnabled());

    EXPECT_TRUE(form.reads.record(form.spin, Core::Status()));
    EXPECT_FALSE(form.reads.isUnread(form.spin));
    EXPECT_TRUE(form.spin->isEnabled());
    EXPECT_EQ(form.spin->toolTip(), QStringLiteral("Valid Range is 0 to 99."));
    emit form.spin->editingFinished();
    EXPECT_TRUE(form.changes.isModified(form.spin));
    EXPECT_TRUE(form.reads.isUnread(form.toggle));
}

TEST(ReadTracker, AnEditorDisabledByItsOwnRuleStaysSoAfterARead)
{
    Form form;
    form.spin->setEnabled(false); // for instance a role that may not edit it
    form.reads.record(form.spin, refused);
    EXPECT_FALSE(form.spin->isEnabled());
    form.reads.record(form.spin, Core::Status());
    EXPECT_FALSE(form.spin->isEnabled());

    // A transport failure is unread as well; reading again does not pile up.
    form.spin->setEnabled(true);
    form.reads.record(form.spin, Core::Status(8, QStringLiteral("Socket closed")));
    // The second failure must not save the first one's "Could not be read" text as the editor's
    // own tooltip, or the good read below would bring that back.
    form.reads.record(form.spin, Core::Status(8, QStringLiteral("Socket closed")));
    EXPECT_EQ(form.spin->toolTip(), QStringLiteral("Could not be read: Socket closed"));
    form.reads.record(form.spin, Core::Status());
    EXPECT_TRUE(form.spin->isEnabled());
    EXPECT_EQ(form.spin->toolTip(), QStringLiteral("Valid Range is 0 to 99."));
}

TEST(ReadTracker, AnUnreadLineEditStaysLiveAndTypingMakesItTheOperators)
{
    Form form;
    form.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form.window));
    form.line->setText(QStringLiteral("127.0.0.1"));
    form.changes.mark(form.line);

    form.reads.record(form.line, refused);
    EXPECT_TRUE(form.line->isEnabled());
    EXPECT_TRUE(form.reads.isUnread(form.line));
    EXPECT_FALSE(form.changes.isModified(form.line));
    EXPECT_FALSE(form.line->toolTip().isEmpty());

    form.line->setFocus();
    // A key press counts as the user's input, unlike the setText above, so it ends the unread
    // state and marks the edit.
    QTest::keyClick(form.line, Qt::Key_5);
    EXPECT_FALSE(form.reads.isUnread(form.line));
    EXPECT_TRUE(form.changes.isModified(form.line));
    // Empty because the form gives a tooltip of its own to the spin box alone.
    EXPECT_TRUE(form.line->toolTip().isEmpty());
}

TEST(ReadTracker, ADestroyedEditorIsForgotten)
{
    Form form;
    form.reads.record(form.spin, refused);
    // Kept as an address to look up; the object behind it is gone by then, so the lookup must not
    // dereference it.
    const QObject *gone = form.spin;
    delete form.spin;
    form.spin = nullptr;
    EXPECT_FALSE(form.reads.isUnread(gone));
    EXPECT_FALSE(form.reads.anyUnread());
}
