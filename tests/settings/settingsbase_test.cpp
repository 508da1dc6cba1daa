/*
 * Tests the behaviour shared by settings pages through a small probe page, and the settings
 * dialog's remembered size. The fixture connects a client to a fake controller, logs in with a
 * chosen role and shows the probe. A test then marks editors as changed, scripts the answers of
 * the setters and the save, and clicks Apply. The probe's record of calls and saved ids, together
 * with the error dialogs caught by a reader, shows what was sent and reported. The reader is
 * created before the click that may raise a dialog.
 */
#include "settingstest.h"
#include "support/clientsession.h"

#include "settings/settingsdialog.h"
#include "settings/settingspanelbase.h"
#include "widgets/switchbutton.h"

#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace Veltrane;
using namespace Veltrane::Test;
namespace Auth = Veltrane::Norvastile::Proto::Auth;

namespace {

// A controller page of two values and a switch; its setters answer what the
// test scripts and record what they were sent.
class ProbePage : public SettingsPanelBase
{
public:
    explicit ProbePage(QSharedPointer<AppData> appData)
        : SettingsPanelBase(std::move(appData), Kind::Controller)
    {
        gate(missionRoles(), QStringLiteral("<b>No permission.</b>"));
        first = new QDoubleSpinBox;
        second = new QDoubleSpinBox;
        enable = new SwitchButton;
        addField(QStringLiteral("First"), first);
        addField(QStringLiteral("Second"), second);
        addField(QStringLiteral("Enable"), enable);
        track(first);
        track(second);
        track(enable);
        finishForm();
    }

    // Only setters of marked editors run. The number given with each editor is the id handed to
    // the save, also when that setter failed: marking first and second yields {1, 2}. The setters
    // ignore the editor's value, since the tests look only at which calls were made.
    void onApply() override
    {
        ApplyReport<int> report(this, QStringLiteral("set probe"));
        report.set(first, QStringLiteral("First -"), 1, [&](double) { return call("first", 0); });
        report.set(second, QStringLiteral("Second -"), 2, [&](double) { return call("second", 1); });
        report.set(enable, QStringLiteral("Enable -"), 3, [&] { return call("enable", 2); });
        report.saveChanged([&](const QVector<int> &ids) {
            saved << ids;
            return answers[3];
        });
        report.finish();
    }

    // Records the name before answering, so a call scripted to fail is listed too.
    Core::Status call(const QString &name, int answer)
    {
        calls << name;
        return answers[answer];
    }

    QDoubleSpinBox *first;
    QDoubleSpinBox *second;
    SwitchButton *enable;
    // Entries 0 to 2 answer the setters in form order and entry 3 answers the save. A default
    // Status means success, so a test fills in only the failures it wants.
    Core::Status answers[4];
    QStringList calls;
    // One entry per save request, holding the ids it carried; the save does not appear in calls.
    QList<QVector<int>> saved;

protected:
    // Goes through the page state instead of setting the switch directly, so that moving it is not
    // taken for an operator's change.
    void load() override { state()->load(enable, loadedOn); }

public:
    // Has to be set before the page is shown, which is when load reads it.
    bool loadedOn = false;
};

class SettingsBaseTest : public ClientTest
{
protected:
    SettingsBaseTest()
    {
        auth = addService<AuthClientService>();
        // A constructor cannot use the fatal ASSERT macros, because they return from the function.
        EXPECT_TRUE(connectAndWait());
    }

    // Logs in before building the page, so the page meets the role from the start. The page is
    // shown because its Apply button has to be visible for a click.
    std::unique_ptr<ProbePage> pageAs(Auth::UserRole role)
    {
        EXPECT_TRUE(loginAs(fake, *auth, role));
        auto page = std::make_unique<ProbePage>(appData);
        page->show();
        return page;
    }

    QSharedPointer<AuthClientService> auth;
};

TEST_F(SettingsBaseTest, ApplyWithoutMarksCallsNothing)
{
    auto page = pageAs(Auth::USER_ROLE_OPERATE);
    ErrorDialogReader reader;
    QTest::mouseClick(page->applyButton(), Qt::LeftButton);
    EXPECT_TRUE(page->calls.isEmpty());
    EXPECT_TRUE(page->saved.isEmpty());
    EXPECT_TRUE(reader.seen().isEmpty());
    EXPECT_TRUE(page->findChildren<ErrorDialog *>().isEmpty());
}

TEST_F(SettingsBaseTest, FailedSetterGivesOneLineAndTheSaveCarriesEveryId)
{
    auto page = pageAs(Auth::USER_ROLE_ADMIN);
    // Marks the editor by hand in place of a real edit.
    page->state()->mark(page->first);
    page->state()->mark(page->second);
    // The angle brackets check the escaping: the dialog's text is markup, where a raw <range>
    // would be taken for a tag.
    page->answers[0] = Core::Status(3, QStringLiteral("out of <range>"));
    ErrorDialogReader reader;
    QTest::mouseClick(page->applyButton(), Qt::LeftButton);

    // The failure of the first setter does not keep the second from running.
    EXPECT_EQ(page->calls, (QStringList{"first", "second"}));
    ASSERT_EQ(page->saved.size(), 1);
    EXPECT_EQ(page->saved.front(), (QVector<int>{1, 2}));
    ASSERT_EQ(reader.seen().size(), 1);
    EXPECT_EQ(reader.modality().front(), Qt::WindowModal);
    EXPECT_TRUE(reader.seen().front().contains(
        QStringLiteral("Failed to set probe. The following errors occurred: <br>")));
    EXPECT_TRUE(reader.seen().front().contains(QStringLiteral("First - out of &lt;range&gt;")))
        << reader.seen().front().join('|').toStdString();
    // A call failed: every mark stays, so the next Apply sends them again.
    EXPECT_TRUE(page->state()->isChanged(page->first));
    EXPECT_TRUE(page->state()->isChanged(page->second));

    page->answers[0] = Core::Status();
    QTest::mouseClick(page->applyButton(), Qt::LeftButton);
    // The record accumulates over both clicks, two calls each.
    EXPECT_EQ(page->calls, (QStringList{"first", "second", "first", "second"}));
    EXPECT_EQ(page->saved.size(), 2);
    EXPECT_FALSE(page->state()->anyChanged());

    // Every call went through: the marks are cleared and a third Apply sends
    // nothing.
    QTest::mouseClick(page->applyButton(), Qt::LeftButton);
    EXPECT_EQ(page->calls.size(), 4);
    EXPECT_EQ(page->saved.size(), 2);
}

// An empty message is replaced by a text chosen from the code, as 9 and 14 show, while a given
// message such as "disk" is passed on. A failed save has a line of its own without an editor's
// label.
TEST_F(SettingsBaseTest, ReportLines)
{
    const struct
    {
        Core::Status setter;
        Core::Status save;
        QString line;
    } cases[] = {
        {Core::Status(9, QString()), Core::Status(), "First - Permission Denied!"},
        {Core::Status(14, QString()), Core::Status(), "First - Unknown Error (14)"},
        {Core::Status(), Core::Status(2, QStringLiteral("disk")),
         "Save configuration failed with error: disk"},
    };
    auto page = pageAs(Auth::USER_ROLE_FACTORY);
    for (const auto &c : cases) {
        // Both answers are set in every round, as the page is reused and would otherwise keep the
        // failure of the round before.
        page->answers[0] = c.setter;
        page->answers[3] = c.save;
        page->state()->mark(page->first);
        // A new reader for each round, so the count of one refers to this click alone.
        ErrorDialogReader reader;
        QTest::mouseClick(page->applyButton(), Qt::LeftButton);
        ASSERT_EQ(reader.seen().size(), 1) << c.line.toStdString();
        EXPECT_TRUE(reader.seen().front().contains(c.line)) << reader.seen().front().join('|').toStdString();
    }
}

// The only marked setter is refused, yet the save is still requested with its id.
TEST_F(SettingsBaseTest, SaveIsAskedForEvenWhenEverySetterFailed)
{
    auto page = pageAs(Auth::USER_ROLE_OPERATE);
    page->answers[1] = Core::Status(9, QString());
    page->state()->mark(page->second);
    ErrorDialogReader reader;
    QTest::mouseClick(page->applyButton(), Qt::LeftButton);
    ASSERT_EQ(page->saved.size(), 1);
    EXPECT_EQ(page->saved.front(), QVector<int>{2});
}

// Focus passing through an editor is no change of the operator's: Tab and
// Return in a spin box, or a load that moves a switch, send nothing.
TEST_F(SettingsBaseTest, OnlyTheOperatorsChangesAreSent)
{
    auto page = pageAs(Auth::USER_ROLE_OPERATE);
    // A widget has keyboard focus only within the active window, so the page is activated before
    // the editor is focused.
    QApplication::setActiveWindow(page.get());
    page->first->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->first->hasFocus(); }, 2000));
    QTest::keyClick(page->first, Qt::Key_Tab);
    // Return makes the spin box take over its text again; as the value stays the same, no mark may
    // result.
    QTest::keyClick(page->second, Qt::Key_Return);
    EXPECT_FALSE(page->state()->anyChanged());
    QTest::mouseClick(page->applyButton(), Qt::LeftButton);
    EXPECT_TRUE(page->calls.isEmpty());

    EXPECT_TRUE(loginAs(fake, *auth, Auth::USER_ROLE_OPERATE));
    ProbePage loaded(appData);
    // The switch starts off, so loading it as on really moves it, which is the case that could be
    // mistaken for a click.
    loaded.loadedOn = true;
    loaded.show();
    EXPECT_TRUE(loaded.enable->isChecked());
    EXPECT_FALSE(loaded.state()->isChanged(loaded.enable));
    QTest::mouseClick(loaded.applyButton(), Qt::LeftButton);
    EXPECT_TRUE(loaded.calls.isEmpty());
}

// Only the view role is locked out. The page then shows a notice, disables its editors and both
// hides and disables Apply; for the other roles there is no notice at all.
TEST_F(SettingsBaseTest, RoleGate)
{
    const struct
    {
        Auth::UserRole role;
        bool editable;
    } cases[] = {{Auth::USER_ROLE_VIEW, false},
                 {Auth::USER_ROLE_OPERATE, true},
                 {Auth::USER_ROLE_ADMIN, true},
                 {Auth::USER_ROLE_FACTORY, true}};
    for (const auto &c : cases) {
        auto page = pageAs(c.role);
        SCOPED_TRACE(c.role);
        EXPECT_EQ(page->isEditable(), c.editable);
        EXPECT_EQ(page->notice() != nullptr, !c.editable);
        EXPECT_EQ(page->first->isEnabled(), c.editable);
        EXPECT_EQ(page->enable->isEnabled(), c.editable);
        EXPECT_EQ(page->applyButton()->isVisible(), c.editable);
        EXPECT_EQ(page->applyButton()->isEnabled(), c.editable);
    }
}

TEST_F(SettingsBaseTest, PagesAnswerTheInterfaceCast)
{
    ProbePage page(appData);
    // A qobject_cast to an interface looks it up by its id string through this function, so the
    // page must declare the interface to Qt as well as inherit from it.
    EXPECT_NE(page.qt_metacast("ISettingsPanel"), nullptr);
    EXPECT_EQ(static_cast<ISettingsPanel *>(&page)->appData(), appData);
}

// The page is never shown here, so the properties have to be set while the form is built. An unset
// property reads as an empty string and fails the comparison.
TEST_F(SettingsBaseTest, FormStyling)
{
    ProbePage page(appData);
    EXPECT_EQ(page.first->property("control").toString(), "form");
    EXPECT_EQ(page.first->property("align").toString(), "right");
    EXPECT_EQ(page.enable->property("control").toString(), "switchbutton");
    EXPECT_EQ(page.applyButton()->property("style").toString(), "primary");
    // Enter in a field presses no page's Apply.
    EXPECT_FALSE(page.applyButton()->autoDefault());
}

TEST_F(SettingsBaseTest, DialogGeometryPersists)
{
    // The dialog's geometry lives in the private settings store.
    {
        // The inner scope destroys the first dialog before the second is made, so its size must
        // have been saved by then. The 800 by 600 is what a store without a saved geometry gives.
        SettingsDialog dialog(appData, SettingsView::PI_Location);
        EXPECT_EQ(dialog.size(), QSize(800, 600));
        EXPECT_EQ(dialog.windowTitle(), "Settings");
        dialog.resize(640, 500);
    }
    // Opened on a different page to show that the size belongs to the dialog and not to the page.
    SettingsDialog again(appData, SettingsView::PI_ErrorMeter);
    EXPECT_EQ(again.size(), QSize(640, 500));
}

} // namespace
