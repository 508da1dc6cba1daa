/*
 * Checks which editors a change tracker marks as modified and what triggers a mark. A form
 * registers five kinds of editor after giving them their starting values. The tests then load
 * values, send keys and clicks or emit signals, and ask the tracker what is marked. Marks record
 * that a signal arrived rather than that a value differs, so confirming or retyping the same value
 * marks an editor as well.
 */
#include "widgets/changetracker.h"
#include "widgets/switchbutton.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <memory>

using namespace Veltrane;

namespace {

// A form with one editor of each kind, shown and active so that focus and
// keys behave as for the operator. The line edit starts as "abc", the spin
// boxes at 5 and 2.5, the combo box on "one", the switch on.
class Form : public QWidget
{
public:
    // Values are set before the editors are registered, so the starting state leaves no marks.
    // Adding the widgets to the layout makes the form their parent and owner.
    Form()
    {
        line->setText(QStringLiteral("abc"));
        spin->setRange(0, 10);
        spin->setValue(5);
        doubleSpin->setRange(0, 10);
        doubleSpin->setValue(2.5);
        combo->addItems({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
        toggle->setChecked(true);
        auto *layout = new QVBoxLayout(this);
        for (QWidget *editor : editors())
            layout->addWidget(editor);
        layout->addWidget(other);
        for (QWidget *editor : editors())
            EXPECT_TRUE(tracker.add(editor));
    }

    // The order must match the labels in marked(), which pairs the two lists by index.
    QList<QWidget *> editors() const { return {line, spin, doubleSpin, combo, toggle}; }

    // Call this before sending keys: a widget gets the keyboard focus only in an active window,
    // and the Tab case depends on focus really leaving the editor.
    bool activate()
    {
        show();
        activateWindow();
        return QTest::qWaitForWindowActive(this);
    }

    QLineEdit *line = new QLineEdit;
    QSpinBox *spin = new QSpinBox;
    QDoubleSpinBox *doubleSpin = new QDoubleSpinBox;
    QComboBox *combo = new QComboBox;
    SwitchButton *toggle = new SwitchButton;
    QLineEdit *other = new QLineEdit; // not registered
    // Declared last, so it is destroyed first, while the editors still exist; the form deletes
    // those later as its children.
    ChangeTracker tracker;
};

// Names the marked editors in the order of editors(), so the expected lists need that order too.
QStringList marked(const Form &form)
{
    QStringList names;
    const char *labels[] = {"line", "spin", "doubleSpin", "combo", "toggle"};
    const QList<QWidget *> editors = form.editors();
    for (int i = 0; i < editors.size(); ++i)
        if (form.tracker.isModified(editors[i]))
            names << QString::fromLatin1(labels[i]);
    return names;
}

} // namespace

TEST(ChangeTracker, MarksOnlyWhatTheOperatorTouched)
{
    struct Case
    {
        const char *name;
        std::function<void(Form &)> act;
        QStringList marked;
    };
    const Case cases[] = {
        {"nothing", [](Form &) {}, {}},
        // Loading: setText, setValue, a blocked combo and an unchanged switch mark nothing.
        {"load without change",
         [](Form &f) {
             f.line->setText(QStringLiteral("xyz"));
             f.spin->setValue(7);
             f.doubleSpin->setValue(9.5);
             // Blocks the combo box until the lambda ends. Without it the index change would mark
             // the box, as the unblocked case below shows.
             const QSignalBlocker blocker(f.combo);
             f.combo->setCurrentIndex(2);
             // The switch is already on, so no toggle is signalled.
             f.toggle->setChecked(true);
         },
         {}},
        // Loading the off state into the switch marks it.
        {"load switch off", [](Form &f) { f.toggle->setChecked(false); }, {"toggle"}},
        {"Enter in a spin box without change",
         [](Form &f) {
             f.spin->setFocus();
             // Enter makes a spin box report that editing finished even when its value stays at 5.
             QTest::keyClick(f.spin, Qt::Key_Enter);
         },
         {"spin"}},
        {"Tab out of a spin box without change",
         [](Form &f) {
             f.doubleSpin->setFocus();
             // The mark comes from losing the focus, which also finishes editing.
             QTest::keyClick(f.doubleSpin, Qt::Key_Tab);
         },
         {"doubleSpin"}},
        {"typing and restoring",
         [](Form &f) {
             f.line->setFocus();
             // Puts the cursor after "abc" with nothing selected, so that the typed letter is
             // appended and Backspace removes just that letter.
             f.line->end(false);
             QTest::keyClick(f.line, Qt::Key_D);
             QTest::keyClick(f.line, Qt::Key_Backspace);
             EXPECT_EQ(f.line->text(), QStringLiteral("abc"));
         },
         {"line"}},
        {"combo chosen by key",
         [](Form &f) {
             f.combo->setFocus();
             QTest::keyClick(f.combo, Qt::Key_Down);
             EXPECT_EQ(f.combo->currentIndex(), 1);
         },
         {"combo"}},
        {"combo set unblocked", [](Form &f) { f.combo->setCurrentIndex(2); }, {"combo"}},
        {"switch clicked", [](Form &f) { QTest::mouseClick(f.toggle, Qt::LeftButton); }, {"toggle"}},
        {"unregistered editor",
         [](Form &f) {
             f.other->setFocus();
             QTest::keyClicks(f.other, QStringLiteral("hello"));
         },
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new form for each case, so no mark carries over from the one before.
        Form form;
        ASSERT_TRUE(form.activate());
        EXPECT_FALSE(form.tracker.anyModified());
        c.act(form);
        EXPECT_EQ(marked(form), c.marked);
        EXPECT_EQ(form.tracker.anyModified(), !c.marked.isEmpty());
        // The count is of registered editors, marked or not, so it stays at 5.
        EXPECT_EQ(form.tracker.count(), 5);
    }
}

TEST(ChangeTracker, MarksStayThroughDisablingUntilReset)
{
    Form form;
    form.spin->setFocus();
    // Marks directly, without any signal from the editor.
    form.tracker.mark(form.spin);
    form.spin->setEnabled(false);
    EXPECT_TRUE(form.tracker.isModified(form.spin));
    EXPECT_TRUE(form.tracker.anyModified()); // a disabled editor counts too

    // Marking again, or registering it again, as for a page that rebuilds.
    form.tracker.mark(form.spin);
    EXPECT_EQ(marked(form), QStringList{"spin"});
    // Registering again succeeds and clears the mark, leaving the editor watched as if new.
    EXPECT_TRUE(form.tracker.add(form.spin));
    EXPECT_FALSE(form.tracker.isModified(form.spin));
    // Its signal still reaches the tracker once.
    form.spin->setEnabled(true);
    emit form.spin->editingFinished();
    EXPECT_TRUE(form.tracker.isModified(form.spin));

    form.tracker.reset();
    EXPECT_FALSE(form.tracker.anyModified());
    // A reset drops the marks but keeps the registrations.
    EXPECT_EQ(form.tracker.count(), 5);
}

TEST(ChangeTracker, UnknownSendersKindsAndDestroyedEditors)
{
    Form form;
    // A sender that was never registered adds no entry.
    QObject::connect(form.other, &QLineEdit::textEdited, &form.tracker, &ChangeTracker::onChanged);
    emit form.other->textEdited(QStringLiteral("x"));
    form.tracker.mark(form.other);
    // Called directly, the slot has no sender to look up and must cope with that.
    form.tracker.onChanged(); // no sender at all
    EXPECT_FALSE(form.tracker.contains(form.other));
    EXPECT_FALSE(form.tracker.isModified(form.other));
    EXPECT_FALSE(form.tracker.anyModified());

    // Kinds it cannot watch are refused.
    QLabel label;
    QDateEdit date;
    EXPECT_FALSE(form.tracker.add(&label));
    EXPECT_FALSE(form.tracker.add(nullptr));
    // The line edit is registered already. A refused trigger leaves that entry in place, as the
    // count below confirms.
    EXPECT_FALSE(form.tracker.add(form.line, ChangeTracker::Trigger::ValueChanged));
    // A date edit is a relative of the spin boxes but has no valueChanged signal to watch.
    EXPECT_FALSE(form.tracker.add(&date, ChangeTracker::Trigger::ValueChanged));
    EXPECT_TRUE(form.tracker.add(&date)); // editingFinished
    // The form's five editors and the date edit; the refused ones added nothing.
    EXPECT_EQ(form.tracker.count(), 6);

    // A check box is a checkable button as the switch is.
    QCheckBox check;
    EXPECT_TRUE(form.tracker.add(&check));
    // Setting the state from code is enough here, since the default trigger for buttons reacts to
    // the toggle and not only to clicks.
    check.setChecked(true);
    EXPECT_TRUE(form.tracker.isModified(&check));

    // A destroyed editor leaves the map.
    QPointer<QComboBox> combo = form.combo;
    delete form.combo;
    // The pointer would dangle otherwise, and editors() hands it out.
    form.combo = nullptr;
    // The check box had brought the count to 7, so 6 shows that the combo box's entry went with
    // it.
    EXPECT_EQ(form.tracker.count(), 6);
    EXPECT_FALSE(form.tracker.contains(combo.data()));
}

TEST(ChangeTracker, ValueChangedTriggerForSpinBoxes)
{
    // Declared before the spin boxes, so it outlives them and sees them destroyed.
    ChangeTracker tracker;
    QSpinBox spin;
    QDoubleSpinBox doubleSpin;
    ASSERT_TRUE(tracker.add(&spin, ChangeTracker::Trigger::ValueChanged));
    ASSERT_TRUE(tracker.add(&doubleSpin, ChangeTracker::Trigger::ValueChanged));
    emit spin.editingFinished(); // not this trigger
    EXPECT_FALSE(tracker.anyModified());
    // From 0 to 3 in code. Under the default trigger the same call marks nothing, as the loading
    // case above shows.
    spin.setValue(3);
    EXPECT_TRUE(tracker.isModified(&spin));
    EXPECT_FALSE(tracker.isModified(&doubleSpin));
    doubleSpin.setValue(1.5);
    EXPECT_TRUE(tracker.isModified(&doubleSpin));
}

TEST(ChangeTracker, ClickedTriggerMarksOnlyUserClicks)
{
    ChangeTracker tracker;
    SwitchButton button;
    QSpinBox spin;
    ASSERT_TRUE(tracker.add(&button, ChangeTracker::Trigger::Clicked));
    EXPECT_FALSE(tracker.add(&spin, ChangeTracker::Trigger::Clicked));
    // Two real toggles, on and off again. Qt emits clicked for neither, because no user action
    // took place.
    button.setChecked(true);
    button.setChecked(false);
    EXPECT_FALSE(tracker.isModified(&button));
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_TRUE(tracker.isModified(&button));
}
