#include "state/rowlistmodel.h"
#include "widgets/formstate.h"
#include "widgets/switchbutton.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <limits>
#include <string>

using namespace Veltrane;

namespace {

QString describe(const Core::Status &status)
{
    return status.message().isEmpty() ? QStringLiteral("code %1").arg(status.code()) : status.message();
}

const Core::Status refused(3, QStringLiteral("not <now>"));

// A form with one registered editor of each kind, shown and active so that
// focus and keys behave as for the operator. The line edit holds "abc", the
// spin box 5 (0 to 10), the double spin box 2250.125 as loaded (one decimal,
// 0 to 6000), the combo box "one" (data 1 to 3), the switch on.
class Form : public QWidget
{
public:
    Form()
    {
        spin->setRange(0, 10);
        doubleSpin->setRange(0, 6000);
        doubleSpin->setDecimals(1);
        doubleSpin->setToolTip(QStringLiteral("Valid range 0 to 6000."));
        combo->addItem(QStringLiteral("one"), 1);
        combo->addItem(QStringLiteral("two"), 2);
        combo->addItem(QStringLiteral("three"), 3);
        auto *layout = new QVBoxLayout(this);
        for (QWidget *editor : editors()) {
            layout->addWidget(editor);
            EXPECT_TRUE(state.add(editor));
        }
        layout->addWidget(other);
        state.load(line, QStringLiteral("abc"));
        state.load(spin, 5);
        state.load(doubleSpin, 2250.125);
        state.load(combo, 1);
        state.load(toggle, true);
    }

    QList<QWidget *> editors() const { return {line, spin, doubleSpin, combo, toggle}; }

    bool activate()
    {
        show();
        activateWindow();
        return QTest::qWaitForWindowActive(this);
    }

    QStringList changed() const
    {
        QStringList names;
        const char *labels[] = {"line", "spin", "doubleSpin", "combo", "toggle"};
        const QList<QWidget *> all = editors();
        for (int i = 0; i < all.size(); ++i)
            if (state.isChanged(all[i]))
                names << QString::fromLatin1(labels[i]);
        return names;
    }

    QLineEdit *line = new QLineEdit;
    QSpinBox *spin = new QSpinBox;
    QDoubleSpinBox *doubleSpin = new QDoubleSpinBox;
    QComboBox *combo = new QComboBox;
    SwitchButton *toggle = new SwitchButton;
    QLineEdit *other = new QLineEdit; // not registered
    FormState state{&describe};
};

// The operator types text over the box's content and leaves it with Tab.
void typeOver(QAbstractSpinBox *box, const QString &text)
{
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Tab);
}

} // namespace

TEST(FormState, MarksOnlyWhatTheOperatorChanged)
{
    struct Case
    {
        const char *name;
        std::function<void(Form &)> act;
        QStringList changed;
    };
    const Case cases[] = {
        {"nothing", [](Form &) {}, {}},
        {"loads of every kind",
         [](Form &f) {
             f.state.load(f.line, QStringLiteral("xyz"));
             f.state.load(f.spin, 7);
             f.state.load(f.doubleSpin, 9.5);
             f.state.load(f.combo, 3);
             f.state.load(f.toggle, false);
         },
         {}},
        {"a combo box filled and a range changed by the form",
         [](Form &f) {
             const FormState::Loading loading(f.state);
             f.combo->clear();
             f.combo->addItem(QStringLiteral("four"), 4);
             f.spin->setMaximum(3);
         },
         {}},
        {"Enter in a spin box without change",
         [](Form &f) {
             f.spin->setFocus();
             QTest::keyClick(f.spin, Qt::Key_Enter);
         },
         {}},
        {"Tab through every field",
         [](Form &f) {
             f.line->setFocus();
             for (int i = 0; i < 6; ++i)
                 QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
         },
         {}},
        {"a new value typed", [](Form &f) { typeOver(f.spin, QStringLiteral("8")); }, {"spin"}},
        {"the value shown typed again over a clamped double",
         [](Form &f) {
             f.state.load(f.doubleSpin, -3); // shows 0.0
             f.doubleSpin->setFocus();
             f.doubleSpin->selectAll();
             QTest::keyClicks(f.doubleSpin, QStringLiteral("0"));
             QTest::keyClick(f.doubleSpin, Qt::Key_Enter);
             EXPECT_EQ(f.doubleSpin->value(), 0);
             EXPECT_EQ(f.state.value(f.doubleSpin), 0);
         },
         {"doubleSpin"}},
        {"the controller's own value typed again",
         [](Form &f) { typeOver(f.spin, QStringLiteral("5")); },
         {}},
        {"a trailing digit deleted and typed again over a clamped value",
         [](Form &f) {
             f.state.load(f.doubleSpin, 7000); // shows 6000.0
             f.doubleSpin->setFocus();
             QTest::keyClick(f.doubleSpin, Qt::Key_End);
             QTest::keyClick(f.doubleSpin, Qt::Key_Backspace);
             QTest::keyClicks(f.doubleSpin, QStringLiteral("0"));
             QTest::keyClick(f.doubleSpin, Qt::Key_Tab);
             EXPECT_EQ(f.state.value(f.doubleSpin), 6000);
         },
         {"doubleSpin"}},
        {"Enter over a clamped value without typing",
         [](Form &f) {
             f.state.load(f.spin, 40);
             f.spin->setFocus();
             QTest::keyClick(f.spin, Qt::Key_Enter);
             QTest::keyClick(f.spin, Qt::Key_Tab);
         },
         {}},
        {"stepped by key",
         [](Form &f) {
             f.doubleSpin->setFocus();
             QTest::keyClick(f.doubleSpin, Qt::Key_Up);
         },
         {"doubleSpin"}},
        {"typing and restoring",
         [](Form &f) {
             f.line->setFocus();
             f.line->end(false);
             QTest::keyClick(f.line, Qt::Key_D);
             QTest::keyClick(f.line, Qt::Key_Backspace);
             EXPECT_EQ(f.line->text(), QStringLiteral("abc"));
         },
         {"line"}},
        {"another entry chosen by key",
         [](Form &f) {
             f.combo->setFocus();
             QTest::keyClick(f.combo, Qt::Key_Down);
             EXPECT_EQ(f.combo->currentIndex(), 1);
         },
         {"combo"}},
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
        Form form;
        ASSERT_TRUE(form.activate());
        c.act(form);
        EXPECT_EQ(form.changed(), c.changed);
        EXPECT_EQ(form.state.anyChanged(), !c.changed.isEmpty());
    }
}

TEST(FormState, ChangesStayThroughDisablingUntilCleared)
{
    Form form;
    form.state.mark(form.spin);
    form.spin->setEnabled(false);
    EXPECT_TRUE(form.state.isChanged(form.spin));
    EXPECT_TRUE(form.state.anyChanged()); // a disabled editor counts too
    form.state.mark(form.other);          // not registered: ignored
    EXPECT_FALSE(form.state.isChanged(form.other));
    form.state.clearChanges();
    EXPECT_FALSE(form.state.anyChanged());
}

// What an editor shows and its mark agree: a load replaces the operator's
// pending change and its mark, unless the form keeps changes across loads,
// where the operator's value and mark stay. A failed read ends it either way.
TEST(FormState, ALoadReplacesAPendingChangeUnlessTheFormKeepsIt)
{
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep);
        Form form;
        form.state.setKeepsChanges(keep);
        form.spin->setValue(7); // the operator's
        form.combo->setCurrentIndex(2);
        form.line->setText(QStringLiteral("typed"));
        emit form.line->textEdited(form.line->text());
        ASSERT_EQ(form.changed(), (QStringList{"line", "spin", "combo"}));

        form.state.load(form.spin, 3);
        form.state.load(form.combo, 2);
        form.state.load(form.line, QStringLiteral("abc"));
        EXPECT_EQ(form.spin->value(), keep ? 7 : 3);
        EXPECT_EQ(form.combo->currentText(), keep ? QStringLiteral("three") : QStringLiteral("two"));
        EXPECT_EQ(form.line->text(), keep ? QStringLiteral("typed") : QStringLiteral("abc"));
        EXPECT_EQ(form.changed(), keep ? (QStringList{"line", "spin", "combo"}) : QStringList());

        form.state.record(form.spin, refused);
        EXPECT_FALSE(form.state.isChanged(form.spin));
        EXPECT_EQ(form.spin->text(), FormState::dash());
    }
}

// A list of the controller whose read the model reports; the test sets it.
// A form that keeps changes may still change an editor itself (a range
// narrowed, a list filled again): the mark goes with the operator's value.
TEST(FormState, AChangeTheFormMakesToAMarkedEditorDropsItsMark)
{
    Form form;
    form.state.setKeepsChanges(true);
    ASSERT_TRUE(form.activate());
    typeOver(form.spin, QStringLiteral("8"));
    form.combo->setCurrentIndex(2); // the operator's pick, "three"
    ASSERT_EQ(form.changed(), (QStringList{"spin", "combo"}));

    // Filled again with the pick still there and a wider range: both stay.
    {
        const FormState::Loading loading(form.state);
        form.spin->setMaximum(20);
        form.combo->clear();
        for (int i = 1; i <= 3; ++i)
            form.combo->addItem(QString::number(i), i);
        form.combo->setCurrentIndex(form.combo->findData(3));
    }
    form.state.load(form.spin, 4);
    EXPECT_EQ(form.spin->value(), 8);
    EXPECT_EQ(form.changed(), (QStringList{"spin", "combo"}));

    // A narrower range clamps the operator's 8; the pick is gone from the
    // list: what they show is the form's, and the controller's comes back.
    {
        const FormState::Loading loading(form.state);
        form.spin->setMaximum(6);
        form.combo->clear();
        form.combo->addItem(QStringLiteral("1"), 1);
        form.combo->addItem(QStringLiteral("2"), 2);
    }
    EXPECT_TRUE(form.changed().isEmpty());
    form.state.load(form.spin, 4);
    form.state.load(form.combo, 2);
    EXPECT_EQ(form.spin->value(), 4);
    EXPECT_EQ(form.combo->currentText(), QStringLiteral("2"));
}

class ReadList : public RowListModel<int>
{
public:
    ReadList() : RowListModel<int>(1, nullptr) {}
    QVariant data(const QModelIndex &, int) const override { return QVariant(); }
    void setRead(const Core::Status &status) { setReadStatus(status); }
};

// A list widget is recorded as any widget the list fills: unread while the
// last read of the whole list failed, through proxies, and enabled by the
// form's one rule otherwise, with no enabling of its own to restore.
TEST(FormState, AListIsReadAsItsModelReportsUnderTheFormsRule)
{
    ReadList list;
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&list);
    QTableView table;
    table.setModel(&proxy);
    FormState state(&describe);
    bool allowed = true;
    state.setRule([&](const QWidget *) { return allowed; });
    state.followList(&table, &proxy);
    EXPECT_TRUE(table.isEnabled());
    EXPECT_FALSE(state.isUnread(&table));

    list.setRead(refused);
    EXPECT_FALSE(table.isEnabled());
    EXPECT_TRUE(state.isUnread(&table));
    EXPECT_EQ(table.toolTip(), FormState::unreadToolTip(QStringLiteral("not <now>")));

    // The form's rule changes while the list is unread: a good read follows
    // the rule as it is now.
    allowed = false;
    state.update();
    list.setRead(Core::Status());
    EXPECT_FALSE(table.isEnabled());
    EXPECT_TRUE(table.toolTip().isEmpty());
    allowed = true;
    state.update();
    EXPECT_TRUE(table.isEnabled());
}

// A loaded double stands for itself until the operator changes it, however
// the box rounds or clamps it.
TEST(FormState, ALoadedDoubleGoesBackAsLoadedUntilTheOperatorChangesIt)
{
    Form form;
    ASSERT_TRUE(form.activate());
    EXPECT_EQ(form.doubleSpin->value(), 2250.1);
    EXPECT_EQ(form.state.value(form.doubleSpin), 2250.125);
    // Through it with Tab and Enter: still the loaded value, and no change.
    form.doubleSpin->setFocus();
    QTest::keyClick(form.doubleSpin, Qt::Key_Tab);
    form.doubleSpin->setFocus();
    QTest::keyClick(form.doubleSpin, Qt::Key_Enter);
    EXPECT_EQ(form.state.value(form.doubleSpin), 2250.125);
    EXPECT_FALSE(form.state.isChanged(form.doubleSpin));

    typeOver(form.doubleSpin, QStringLiteral("2250.2"));
    EXPECT_EQ(form.state.value(form.doubleSpin), 2250.2);
    EXPECT_TRUE(form.state.isChanged(form.doubleSpin));

    // Integers keep a value the box could not hold, the same way.
    form.state.load(form.spin, 40);
    EXPECT_EQ(form.spin->value(), 10);
    EXPECT_EQ(form.state.value(form.spin), 40);
    // A box that was never loaded stands for what it shows.
    QDoubleSpinBox fresh;
    fresh.setValue(1.25);
    EXPECT_EQ(form.state.value(&fresh), 1.25);
}

TEST(FormState, AValueOutsideTheRangeIsMarkedWithTheControllersValue)
{
    Form form;
    ASSERT_TRUE(form.activate());
    form.state.load(form.doubleSpin, 7000);
    EXPECT_EQ(form.doubleSpin->value(), 6000);
    EXPECT_TRUE(form.state.isOutOfRange(form.doubleSpin));
    EXPECT_EQ(form.doubleSpin->property("valid"), QVariant(false));
    EXPECT_EQ(form.doubleSpin->toolTip(), QStringLiteral("The controller's value 7000 is outside 0 to 6000."));
    EXPECT_EQ(form.state.value(form.doubleSpin), 7000);
    EXPECT_FALSE(form.state.isChanged(form.doubleSpin));

    // A value within the range clears the mark and restores the tool tip.
    form.state.load(form.doubleSpin, 12.5);
    EXPECT_FALSE(form.state.isOutOfRange(form.doubleSpin));
    EXPECT_FALSE(form.doubleSpin->property("valid").isValid());
    EXPECT_EQ(form.doubleSpin->toolTip(), QStringLiteral("Valid range 0 to 6000."));

    // The operator's change makes it theirs.
    form.state.load(form.spin, -3);
    EXPECT_EQ(form.spin->toolTip(), QStringLiteral("The controller's value -3 is outside 0 to 10."));
    typeOver(form.spin, QStringLiteral("4"));
    EXPECT_FALSE(form.state.isOutOfRange(form.spin));
    EXPECT_TRUE(form.spin->toolTip().isEmpty());
    EXPECT_EQ(form.state.value(form.spin), 4);

    // A combo box offers no entry for a value it does not have.
    form.state.load(form.combo, 9);
    EXPECT_EQ(form.combo->currentIndex(), -1);
    EXPECT_EQ(form.combo->toolTip(), QStringLiteral("The controller's value 9 is not one of the choices."));
    EXPECT_FALSE(form.state.isChanged(form.combo));
}

// An edit the operator abandons, leaving a spin box with text that is not a
// value, puts the controller's value back as it was shown when loaded
// (rounded or clamped, with its out-of-range mark and tool tip), unmarked,
// also after a value typed first; the loaded value is still the one that
// goes back.
TEST(FormState, AnAbandonedEditPutsTheLoadedValueBackUnmarked)
{
    struct Case
    {
        const char *name;
        double loaded;
        const char *shown;
        QVariant valid;
        const char *toolTip;
        std::function<void(QDoubleSpinBox *)> edit;
    };
    const auto clearAnd = [](Qt::Key leave) {
        return [leave](QDoubleSpinBox *box) {
            box->selectAll();
            QTest::keyClick(box, Qt::Key_Backspace);
            QTest::keyClick(box, leave);
        };
    };
    const char *outside = "The controller's value 7000 is outside 0 to 6000.";
    const char *own = "Valid range 0 to 6000.";
    const Case cases[] = {
        {"rounded, cleared, Tab", 2250.125, "2250.1", QVariant(), own, clearAnd(Qt::Key_Tab)},
        {"rounded, cleared, Enter", 2250.125, "2250.1", QVariant(), own, clearAnd(Qt::Key_Enter)},
        {"clamped, cleared, Tab", 7000, "6000.0", QVariant(false), outside, clearAnd(Qt::Key_Tab)},
        {"clamped, cleared, Enter", 7000, "6000.0", QVariant(false), outside, clearAnd(Qt::Key_Return)},
        {"clamped, a sign alone, Tab", 7000, "6000.0", QVariant(false), outside,
         [](QDoubleSpinBox *box) {
             box->selectAll();
             QTest::keyClicks(box, QStringLiteral("-"));
             QTest::keyClick(box, Qt::Key_Tab);
         }},
        {"clamped, a value typed, then cleared, Tab", 7000, "6000.0", QVariant(false), outside,
         [](QDoubleSpinBox *box) {
             box->selectAll();
             QTest::keyClicks(box, QStringLiteral("12"));
             box->selectAll();
             QTest::keyClick(box, Qt::Key_Backspace);
             QTest::keyClick(box, Qt::Key_Tab);
         }},
    };
    for (const bool keep : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (keep ? ", keeping changes" : ""));
            Form form;
            form.state.setKeepsChanges(keep);
            ASSERT_TRUE(form.activate());
            form.state.load(form.doubleSpin, c.loaded);
            QSignalSpy edited(form.doubleSpin, &QAbstractSpinBox::editingFinished);
            form.doubleSpin->setFocus();
            c.edit(form.doubleSpin);
            EXPECT_GE(edited.count(), 1);
            EXPECT_EQ(form.doubleSpin->text(), QString::fromLatin1(c.shown));
            EXPECT_FALSE(form.state.isChanged(form.doubleSpin));
            EXPECT_EQ(form.state.value(form.doubleSpin), c.loaded);
            EXPECT_EQ(form.doubleSpin->property("valid"), c.valid);
            EXPECT_EQ(form.doubleSpin->toolTip(), QString::fromLatin1(c.toolTip));
            // A value typed afterwards is the operator's as ever.
            typeOver(form.doubleSpin, QStringLiteral("2"));
            EXPECT_TRUE(form.state.isChanged(form.doubleSpin));
            EXPECT_EQ(form.state.value(form.doubleSpin), 2);
        }
    }

    // Integers the same way.
    Form form;
    ASSERT_TRUE(form.activate());
    form.state.load(form.spin, 40);
    form.spin->setFocus();
    form.spin->selectAll();
    QTest::keyClick(form.spin, Qt::Key_Backspace);
    QTest::keyClick(form.spin, Qt::Key_Tab);
    EXPECT_EQ(form.spin->text(), QStringLiteral("10"));
    EXPECT_FALSE(form.state.isChanged(form.spin));
    EXPECT_EQ(form.state.value(form.spin), 40);
    EXPECT_EQ(form.spin->toolTip(), QStringLiteral("The controller's value 40 is outside 0 to 10."));
}

// A value the controller did not give (a double as NaN, any editor through
// loadUnknown) shows none and has none to send: the box's minimum (shown as
// the dash) is no value, nor is a later successful read without a load. The
// editor stays live and framed, saying so; an action that needs it waits,
// saying why, until the operator types one, the minimum included; put back,
// it has none again.
TEST(FormState, AValueTheControllerDidNotGiveHasNoneUntilTheOperatorTypesOne)
{
    struct Case
    {
        const char *name;
        std::function<QWidget *(Form &)> editor;
        std::function<void(Form &)> unknown;
        std::function<bool(Form &)> hasValue;
        std::function<void(Form &)> type; // the operator's value, the box's own minimum for spin boxes
        std::function<bool(Form &)> holdsTyped;
    };
    const Case cases[] = {
        {"double given as NaN", [](Form &f) { return f.doubleSpin; },
         [](Form &f) { f.state.load(f.doubleSpin, std::numeric_limits<double>::quiet_NaN()); },
         [](Form &f) { return f.state.value(f.doubleSpin).has_value(); },
         [](Form &f) { typeOver(f.doubleSpin, QStringLiteral("0")); },
         [](Form &f) { return f.state.value(f.doubleSpin) == 0.0 && f.doubleSpin->text() == QStringLiteral("0.0"); }},
        {"integer not given", [](Form &f) { return f.spin; }, [](Form &f) { f.state.loadUnknown(f.spin); },
         [](Form &f) { return f.state.value(f.spin).has_value(); },
         [](Form &f) { typeOver(f.spin, QStringLiteral("0")); },
         [](Form &f) { return f.state.value(f.spin) == qint64(0) && f.spin->text() == QStringLiteral("0"); }},
        {"choice not given", [](Form &f) { return f.combo; }, [](Form &f) { f.state.loadUnknown(f.combo); },
         [](Form &f) { return f.combo->currentIndex() >= 0; }, [](Form &f) { f.combo->setCurrentIndex(2); },
         [](Form &f) { return f.combo->currentData() == QVariant(3); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Form form;
        QWidget *editor = c.editor(form);
        auto *label = new QLabel(QStringLiteral("Min. Freq.:"), &form);
        label->setBuddy(editor);
        auto *save = new QPushButton(QStringLiteral("Save"), &form);
        form.state.requireValues(save, {editor});
        ASSERT_TRUE(form.activate());
        EXPECT_TRUE(save->isEnabled());

        c.unknown(form);
        // A read of the form that succeeded does not make the dash a value.
        form.state.record(editor, Core::Status());
        EXPECT_TRUE(form.state.isUnread(editor));
        EXPECT_TRUE(form.state.isUnknown(editor));
        EXPECT_TRUE(editor->isEnabled());
        EXPECT_EQ(editor->toolTip(), FormState::unknownToolTip());
        EXPECT_EQ(editor->property("valid"), QVariant(false));
        EXPECT_FALSE(form.state.isChanged(editor));
        EXPECT_FALSE(form.state.loaded(editor).isValid());
        if (editor == form.combo) {
            EXPECT_EQ(form.combo->currentIndex(), -1);
        } else {
            EXPECT_EQ(static_cast<QAbstractSpinBox *>(editor)->text(), FormState::dash());
        }
        EXPECT_FALSE(c.hasValue(form));
        EXPECT_FALSE(save->isEnabled());
        EXPECT_EQ(save->toolTip(),
                  QStringLiteral("No value for Min. Freq. (not given by the controller): type one first."));

        c.type(form);
        EXPECT_TRUE(c.holdsTyped(form));
        EXPECT_FALSE(form.state.isUnread(editor));
        EXPECT_TRUE(form.state.isChanged(editor));
        EXPECT_FALSE(editor->property("valid").isValid());
        EXPECT_TRUE(save->isEnabled());
        EXPECT_TRUE(save->toolTip().isEmpty());

        // Put back (a refusal): no value again.
        EXPECT_TRUE(form.state.revert(editor));
        EXPECT_TRUE(form.state.isUnknown(editor));
        EXPECT_FALSE(c.hasValue(form));
        EXPECT_FALSE(form.state.isChanged(editor));
        EXPECT_FALSE(save->isEnabled());

        // A value given later is the controller's.
        if (editor == form.doubleSpin) {
            form.state.load(form.doubleSpin, 12.5);
            EXPECT_EQ(form.state.value(form.doubleSpin), 12.5);
            EXPECT_EQ(form.doubleSpin->text(), QStringLiteral("12.5"));
            EXPECT_EQ(form.doubleSpin->toolTip(), QStringLiteral("Valid range 0 to 6000."));
            EXPECT_TRUE(save->isEnabled());
        }
    }
}

// A value whose read failed is unread, not unknown: disabled, and an action
// that needs it says it could not be read.
TEST(FormState, AnActionWaitsForAValueThatCouldNotBeRead)
{
    Form form;
    auto *label = new QLabel(QStringLiteral("Alignment Angle:"), &form);
    label->setBuddy(form.doubleSpin);
    auto *apply = new QPushButton(QStringLiteral("Apply"), &form);
    form.state.requireValues(apply, {form.doubleSpin, form.spin});
    form.state.record(form.doubleSpin, refused);
    EXPECT_FALSE(form.doubleSpin->isEnabled());
    EXPECT_FALSE(form.state.isUnknown(form.doubleSpin));
    EXPECT_FALSE(form.state.value(form.doubleSpin).has_value());
    EXPECT_FALSE(apply->isEnabled());
    EXPECT_EQ(apply->toolTip(), QStringLiteral("No value for Alignment Angle (could not be read)."));
    // The form's own note comes first.
    form.state.setNote(apply, QStringLiteral("Busy."));
    EXPECT_EQ(apply->toolTip(), QStringLiteral("Busy."));
    form.state.setNote(apply, QString());
    form.state.record(form.doubleSpin, Core::Status());
    form.state.load(form.doubleSpin, 1);
    EXPECT_TRUE(apply->isEnabled());
    EXPECT_TRUE(apply->toolTip().isEmpty());
}

TEST(FormState, AnUnreadEditorShowsNoValueIsDisabledAndTakesNoMark)
{
    Form form;
    ASSERT_TRUE(form.activate());
    form.state.mark(form.spin);
    form.state.mark(form.toggle);
    EXPECT_FALSE(form.state.record({form.spin, form.doubleSpin, form.combo, form.toggle}, refused));
    for (QWidget *editor : {static_cast<QWidget *>(form.spin), static_cast<QWidget *>(form.doubleSpin),
                            static_cast<QWidget *>(form.combo), static_cast<QWidget *>(form.toggle)}) {
        SCOPED_TRACE(editor->metaObject()->className());
        EXPECT_TRUE(form.state.isUnread(editor));
        EXPECT_FALSE(editor->isEnabled());
        EXPECT_EQ(editor->toolTip(), QStringLiteral("Could not be read: not &lt;now&gt;"));
        EXPECT_FALSE(form.state.isChanged(editor));
    }
    // No value: a dash, no entry; the mark from before is gone.
    EXPECT_EQ(form.spin->text(), FormState::dash());
    EXPECT_EQ(form.doubleSpin->text(), FormState::dash());
    EXPECT_EQ(form.combo->currentIndex(), -1);
    EXPECT_EQ(form.toggle->text(), FormState::dash());
    EXPECT_FALSE(form.toggle->isChecked()); // neither on nor off
    EXPECT_FALSE(form.state.loaded(form.toggle).isValid());
    EXPECT_FALSE(form.state.anyChanged());
    emit form.spin->valueChanged(3);
    form.state.mark(form.toggle);
    EXPECT_FALSE(form.state.anyChanged());
    EXPECT_TRUE(form.state.anyUnread({form.line, form.spin}));
    EXPECT_FALSE(form.state.anyUnread({form.line}));

    // A good read and its load: live again, with its own tool tip.
    EXPECT_TRUE(form.state.record(form.doubleSpin, Core::Status()));
    form.state.load(form.doubleSpin, 12.5);
    EXPECT_TRUE(form.doubleSpin->isEnabled());
    EXPECT_EQ(form.doubleSpin->text(), QStringLiteral("12.5"));
    EXPECT_EQ(form.doubleSpin->toolTip(), QStringLiteral("Valid range 0 to 6000."));
    form.state.load(form.toggle, false);
    EXPECT_EQ(form.toggle->text(), QStringLiteral("Disabled"));
    EXPECT_TRUE(form.toggle->isEnabled());
    // A transport failure is unread as well; reading again does not pile up.
    form.state.record(form.spin, Core::Status(8, QStringLiteral("Socket closed")));
    form.state.record(form.spin, Core::Status(8, QStringLiteral("Socket closed")));
    EXPECT_EQ(form.spin->toolTip(), QStringLiteral("Could not be read: Socket closed"));
}

// The form's own rule and the record make one enabling, whatever their order:
// an editor that the form disables while it is unread stays disabled when a
// read succeeds, and one the form allows is enabled only once it was read.
TEST(FormState, TheFormsRuleAndTheRecordMakeOneEnabling)
{
    Form form;
    bool allowed = true;
    form.state.setRule([&](const QWidget *editor) { return editor != form.doubleSpin || allowed; });
    form.state.update();
    EXPECT_TRUE(form.doubleSpin->isEnabled());

    form.state.record(form.doubleSpin, refused);
    EXPECT_FALSE(form.doubleSpin->isEnabled());
    allowed = false; // the form disables it while it is unread
    form.state.update();
    EXPECT_FALSE(form.doubleSpin->isEnabled());
    form.state.record(form.doubleSpin, Core::Status());
    form.state.load(form.doubleSpin, 2260);
    EXPECT_FALSE(form.doubleSpin->isEnabled());
    allowed = true;
    form.state.update();
    EXPECT_TRUE(form.doubleSpin->isEnabled());

    allowed = false;
    form.state.update();
    form.state.record(form.doubleSpin, refused);
    allowed = true; // the form allows it while it is unread
    form.state.update();
    EXPECT_FALSE(form.doubleSpin->isEnabled());
    form.state.record(form.doubleSpin, Core::Status());
    EXPECT_TRUE(form.doubleSpin->isEnabled());

    // A note of the form's own says why its rule disables a widget.
    form.state.setNote(form.spin, QStringLiteral("Recorder state unknown"));
    EXPECT_EQ(form.spin->toolTip(), QStringLiteral("Recorder state unknown"));
    form.state.setNote(form.spin, QString());
    EXPECT_TRUE(form.spin->toolTip().isEmpty());
}

TEST(FormState, AnUnreadLineEditStaysLiveEmptyAndTypingMakesItTheOperators)
{
    Form form;
    ASSERT_TRUE(form.activate());
    form.state.mark(form.line);
    form.state.record(form.line, refused);
    EXPECT_TRUE(form.line->isEnabled());
    EXPECT_TRUE(form.line->text().isEmpty());
    EXPECT_TRUE(form.state.isUnread(form.line));
    EXPECT_FALSE(form.state.isChanged(form.line));
    EXPECT_FALSE(form.line->toolTip().isEmpty());

    form.line->setFocus();
    QTest::keyClick(form.line, Qt::Key_5);
    EXPECT_FALSE(form.state.isUnread(form.line));
    EXPECT_TRUE(form.state.isChanged(form.line));
    EXPECT_TRUE(form.line->toolTip().isEmpty());
}

TEST(FormState, KindsItCannotWatchAndDestroyedWidgets)
{
    FormState state(&describe);
    QLabel label;
    QPushButton plain;
    EXPECT_FALSE(state.add(&label));
    EXPECT_FALSE(state.add(&plain)); // not checkable
    EXPECT_FALSE(state.add(nullptr));
    QDateEdit date;
    QCheckBox check;
    EXPECT_TRUE(state.add(&date));
    EXPECT_TRUE(state.add(&check));
    check.setChecked(true); // a form's own change outside a load
    EXPECT_TRUE(state.isChanged(&check));

    // An unread date shows a dash until a read.
    state.record(&date, refused);
    EXPECT_EQ(date.text(), FormState::dash());
    state.load(&date, QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
    EXPECT_EQ(date.date(), QDate(2024, 5, 6));
    EXPECT_FALSE(state.isUnread(&date));
    EXPECT_FALSE(state.isChanged(&date));

    auto *spin = new QSpinBox;
    state.add(spin);
    state.record(spin, refused);
    const QObject *gone = spin;
    delete spin;
    EXPECT_FALSE(state.contains(gone));
    EXPECT_FALSE(state.isUnread(gone));
    EXPECT_FALSE(state.anyUnread());
    state.update(); // nothing left of it to touch
}

// What the controller gave stays known through the operator's changes, and
// a refused change puts it back unmarked: a double unrounded and unclamped.
TEST(FormState, ALoadedValueIsKeptAndCanBePutBack)
{
    Form form;
    ASSERT_TRUE(form.activate());
    form.state.load(form.doubleSpin, 7000.25);
    struct Case
    {
        const char *name;
        QWidget *editor;
        std::function<void()> change;
        QVariant loaded;
        std::function<QString()> shown;
    };
    const Case cases[] = {
        {"double", form.doubleSpin, [&] { typeOver(form.doubleSpin, QStringLiteral("12")); }, 7000.25,
         [&] { return form.doubleSpin->text(); }},
        {"integer", form.spin, [&] { typeOver(form.spin, QStringLiteral("7")); }, qint64(5),
         [&] { return form.spin->text(); }},
        {"switch", form.toggle, [&] { QTest::mouseClick(form.toggle, Qt::LeftButton); }, true,
         [&] { return form.toggle->text(); }},
        {"combo", form.combo, [&] { form.combo->setCurrentIndex(2); }, 1, [&] { return form.combo->currentText(); }},
        {"line", form.line, [&] { QTest::keyClicks(form.line, QStringLiteral("d")); }, QStringLiteral("abc"),
         [&] { return form.line->text(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString before = c.shown();
        c.change();
        EXPECT_TRUE(form.state.isChanged(c.editor));
        EXPECT_NE(c.shown(), before);
        EXPECT_EQ(form.state.loaded(c.editor), c.loaded);
        EXPECT_TRUE(form.state.revert(c.editor));
        EXPECT_FALSE(form.state.isChanged(c.editor));
        EXPECT_EQ(c.shown(), before);
        EXPECT_EQ(form.state.loaded(c.editor), c.loaded);
    }
    // The double goes out as given, and is still marked outside its range.
    EXPECT_EQ(form.state.value(form.doubleSpin), 7000.25);
    EXPECT_EQ(form.doubleSpin->property("valid"), QVariant(false));
    // Nothing to put back for an editor never loaded.
    EXPECT_FALSE(form.state.revert(form.other));

    // A combo box the controller names none for selects none, unmarked, and
    // is put back to none.
    form.state.load(form.combo, QVariant());
    EXPECT_EQ(form.combo->currentIndex(), -1);
    EXPECT_FALSE(form.state.isOutOfRange(form.combo));
    form.combo->setCurrentIndex(1);
    EXPECT_TRUE(form.state.revert(form.combo));
    EXPECT_EQ(form.combo->currentIndex(), -1);
}
