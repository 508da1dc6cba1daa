// Which button Enter presses: a dialog's own one, from any field, whatever
// had the focus before and whatever was added later; nothing else, also in
// a dialog that names no button.
#include "qtprinters.h"

#include "widgets/dialogbuttons.h"
#include "widgets/switchbutton.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace Veltrane;

namespace {

// A form whose first button is an action ("Browse") that Qt would have
// made the button Enter presses; "Save" is the dialog's own.
class Form : public QDialog
{
public:
    explicit Form(bool withOwn)
    {
        auto *layout = new QVBoxLayout(this);
        browse = add(new QPushButton(QStringLiteral("Browse"), this));
        field = new QLineEdit(this);
        layout->addWidget(browse);
        layout->addWidget(field);
        spin = new QSpinBox(this);
        layout->addWidget(spin);
        check = new QCheckBox(QStringLiteral("Check"), this);
        layout->addWidget(check);
        toggle = new SwitchButton(this);
        layout->addWidget(toggle);
        auto *row = new QHBoxLayout;
        save = add(new QPushButton(QStringLiteral("Save"), this));
        cancel = add(new QPushButton(QStringLiteral("Cancel"), this));
        row->addWidget(save);
        row->addWidget(cancel);
        layout->addLayout(row);
        DialogButtons::enterPresses(this, withOwn ? save : nullptr);
    }

    QPushButton *add(QPushButton *button)
    {
        clicks.insert(button, std::make_shared<QSignalSpy>(button, &QAbstractButton::clicked));
        return button;
    }

    // "Save 1" for each button clicked, by text.
    QStringList clicked() const
    {
        QStringList lines;
        for (auto it = clicks.begin(); it != clicks.end(); ++it) {
            if (it.value()->count() > 0)
                lines << QStringLiteral("%1 %2").arg(it.key()->text()).arg(it.value()->count());
        }
        lines.sort();
        return lines;
    }

    QPushButton *browse;
    QLineEdit *field;
    QSpinBox *spin;
    QCheckBox *check;
    SwitchButton *toggle;
    QPushButton *save;
    QPushButton *cancel;
    QMap<QPushButton *, std::shared_ptr<QSignalSpy>> clicks;
};

bool showForm(QDialog &dialog)
{
    dialog.show();
    return QTest::qWaitForWindowExposed(&dialog);
}

} // namespace

TEST(DialogButtons, EnterInEachFieldPressesTheOwnButtonOnly)
{
    Form form(true);
    ASSERT_TRUE(showForm(form));
    // The operator has been on an action button and left it.
    form.browse->setFocus();
    form.field->setFocus();

    QWidget *const fields[] = {form.field, form.spin, form.check, form.toggle};
    for (QWidget *field : fields)
        QTest::keyClick(field, Qt::Key_Return);
    QTest::keyClick(form.field, Qt::Key_Enter, Qt::KeypadModifier);

    EXPECT_EQ(form.clicked(), QStringList({"Save 5"}));
    EXPECT_FALSE(form.toggle->isChecked());
    for (QPushButton *button : form.findChildren<QPushButton *>()) {
        EXPECT_FALSE(button->autoDefault()) << button->text().toStdString();
        EXPECT_EQ(button->isDefault(), button == form.save) << button->text().toStdString();
    }
}

TEST(DialogButtons, WithoutAnOwnButtonEnterPressesNothing)
{
    Form form(false);
    ASSERT_TRUE(showForm(form));
    for (QWidget *field : std::initializer_list<QWidget *>{form.field, form.spin, form.check, form.toggle})
        QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(form.clicked().isEmpty());
    EXPECT_TRUE(form.isVisible());
}

TEST(DialogButtons, EnterOnAFocusedActionButtonPressesNothing)
{
    Form form(true);
    ASSERT_TRUE(showForm(form));
    for (QPushButton *button : {form.browse, form.cancel}) {
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Return);
    }
    EXPECT_TRUE(form.clicked().isEmpty());
    // The own button takes Enter with the focus on it; Space presses the
    // focused one.
    form.save->setFocus();
    QTest::keyClick(form.save, Qt::Key_Return);
    form.cancel->setFocus();
    QTest::keyClick(form.cancel, Qt::Key_Space);
    EXPECT_EQ(form.clicked(), QStringList({"Cancel 1", "Save 1"}));
}

TEST(DialogButtons, ButtonsAddedLaterAndDialogsWithoutTheHelperFollowTheRule)
{
    Form form(true);
    ASSERT_TRUE(showForm(form));
    // A row button added while the dialog shows (as a list row brings one).
    QPushButton *connect = form.add(new QPushButton(QStringLiteral("Connect"), &form));
    form.layout()->addWidget(connect);
    connect->show();
    connect->setFocus();
    form.field->setFocus();
    QTest::keyClick(form.field, Qt::Key_Return);
    EXPECT_FALSE(connect->autoDefault());
    EXPECT_EQ(form.clicked(), QStringList({"Save 1"}));

    // A dialog built without naming its buttons (the rule is in force once
    // any dialog was built): its first button is not pressed by Enter.
    QDialog plain;
    auto *layout = new QVBoxLayout(&plain);
    auto *download = new QPushButton(QStringLiteral("Download"), &plain);
    auto *field = new QLineEdit(&plain);
    layout->addWidget(download);
    layout->addWidget(field);
    QSignalSpy downloads(download, &QAbstractButton::clicked);
    ASSERT_TRUE(showForm(plain));
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_FALSE(download->autoDefault());
    EXPECT_FALSE(download->isDefault());
    EXPECT_EQ(downloads.count(), 0);
}
