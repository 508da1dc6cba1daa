/*
 * Drives the search panel against a fake controller that answers as scripted and records the calls
 * it gets. The fixture builds the panel on a still empty model, connects, and loads three searches
 * that differ in which step counts they allow. A test then edits or selects in the panel, presses
 * Apply, and compares commands(), the recorded calls as text lines, with the calls it expects.
 * Replies must be scripted before the load or the click that needs them, and a reset of the fake
 * drops them along with the recorded calls. A ModalCloser has to be alive before a click that may
 * report errors, because the report is a modal dialog.
 */
#include "support/clienttest.h"
#include "support/windows.h"
#include "uitest.h"

#include "rpc/clientchannel.h"
#include "services/searchclientservice.h"
#include "state/searchmodel.h"
#include "ui/searchpanel.h"
#include "widgets/errordialog.h"
#include "widgets/formstate.h"

#include "nv-search.pb.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QtTest/QTest>

#include <limits>

using namespace Veltrane;
using namespace Veltrane::Test;
namespace Proto = Veltrane::Norvastile::Proto::Search;

namespace {

std::string searchPath(const char *method)
{
    return ClientTest::path("Search", method);
}

// The same strings script the replies and pick out the recorded calls in commands(), so the two
// cannot drift apart.
const std::string listPath = searchPath("GetAllSearches");
const std::string activePath = searchPath("GetActiveSearch");
const std::string setActivePath = searchPath("SetActiveSearch");
const std::string radiusPath = searchPath("SetSearchRadius");
const std::string velocityPath = searchPath("SetSearchVelocity");
const std::string stepsPath = searchPath("SetSearchSteps");

// Derives four different numbers from one, so a mixed-up axis or field shows in a test: radius 10
// gives radius 10 and 11, velocity 12 and 13, azimuth first. The current step counts are not
// checked against the allowed lists, which lets a test pass 9 with {6, 8}.
Proto::Search search(const char *uid, double radius, std::vector<int> azSteps, int az,
                     std::vector<int> elSteps, int el)
{
    Proto::Search s;
    s.set_uid(uid);
    s.set_name(std::string("Spiral ") + uid);
    s.mutable_radius()->set_az(radius);
    s.mutable_radius()->set_el(radius + 1);
    s.mutable_velocity()->set_az(radius + 2);
    s.mutable_velocity()->set_el(radius + 3);
    s.mutable_steps()->set_az(az);
    s.mutable_steps()->set_el(el);
    for (int v : azSteps)
        s.mutable_allowablesteps()->add_az(v);
    for (int v : elSteps)
        s.mutable_allowablesteps()->add_el(v);
    return s;
}

// Carries the uid alone, so the values a panel shows for the active search must come from the list
// entry with that uid.
Proto::SearchReply activeReply(const char *uid)
{
    Proto::SearchReply reply;
    reply.mutable_status()->set_code(Success);
    reply.mutable_search()->set_uid(uid);
    return reply;
}

// Closes each modal dialog that opens while it lives, keeping its text.
class ModalCloser
{
public:
    // A modal dialog runs its own event loop inside the click that opened it, so the test cannot
    // close it after the click. The timer fires within that loop, looks every 20 ms and rejects
    // the dialog, which lets the click return. Modal windows of other types are left open.
    ModalCloser()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (auto *dialog = qobject_cast<ErrorDialog *>(QApplication::activeModalWidget())) {
                QStringList texts;
                for (QLabel *label : dialog->findChildren<QLabel *>())
                    texts << label->text();
                // One entry per dialog, so the size of the list is the number of reports. Tests
                // match the end of this text, which relies on the message label being the last one
                // found.
                m_seen << texts.join(QLatin1Char('|'));
                dialog->reject();
            }
        });
        m_timer.start(20);
    }

    const QStringList &seen() const { return m_seen; }

private:
    // The connection's lambda holds this; it ends with the timer, which is a member and so does
    // not outlive the object.
    QTimer m_timer;
    QStringList m_seen;
};

// The panel and the box pointers are members, so they exist before the constructor body runs. The
// panel therefore starts on an empty model and has to pick up the searches from the load that
// follows.
class SearchPanelTest : public ClientTest
{
protected:
    SearchPanelTest()
    {
        addService<SearchClientService>();
        connectToFake();
        // Setters succeed by default; a test scripts another answer over this one where it wants a
        // refusal.
        for (const std::string &path : {setActivePath, radiusPath, velocityPath, stepsPath})
            fake.reply(path, statusReply(Success));
        load("b");
        panel.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&panel));
    }

    // The streams stop while the panel still exists, since members are destroyed after this body.
    ~SearchPanelTest() override { appData->channel()->stopAsyncStreams(); }

    // The searches cover the step cases: a allows counts on both axes, b on azimuth alone, c on
    // elevation alone with a current count of 9 that is not in {6, 8}. Callers look at the panel
    // right after this returns, so the model must have finished loading by then.
    void load(const char *active)
    {
        fake.stream(listPath, std::vector<Proto::Search>{search("a", 1, {1, 3, 5}, 3, {2, 4}, 4),
                                                         search("b", 10, {7}, 7, {}, 0),
                                                         search("c", 20, {}, 0, {6, 8}, 9)});
        fake.reply(activePath, activeReply(active));
        appData->searchModel()->load();
    }

    // The search selector and the azimuth steps box are both marked "right", so the alignment is
    // not enough: the selector is the box that shows the search model itself. "right" stands for
    // azimuth and "left" for elevation. Returns null when no box fits.
    QComboBox *combo(const char *align, bool selector = false) const
    {
        for (QComboBox *box : panel.findChildren<QComboBox *>()) {
            if (box->property("align").toString() == QLatin1String(align) &&
                (box->model() == appData->searchModel().data()) == selector)
                return box;
        }
        return nullptr;
    }

    // Radius and velocity boxes share the alignment and are told apart by their maximum, 89.9 for
    // a radius and 100 for a velocity. The comparison is exact, so a changed limit in the panel
    // makes this return null.
    QDoubleSpinBox *spin(const char *align, double maximum) const
    {
        for (QDoubleSpinBox *box : panel.findChildren<QDoubleSpinBox *>()) {
            if (box->property("align").toString() == QLatin1String(align) && box->maximum() == maximum)
                return box;
        }
        return nullptr;
    }

    static QStringList items(const QComboBox *box)
    {
        QStringList list;
        for (int i = 0; i < box->count(); ++i)
            list << box->itemText(i);
        return list;
    }

    // Every search command so far: "active b", "velocity b 0 12".
    std::vector<std::string> commands() const
    {
        // Lines keep the order of the recorded calls. Reads of the list and of the active search
        // are passed over, so loading adds no line.
        std::vector<std::string> lines;
        for (const RecordedCall &call : fake.calls()) {
            if (call.method == setActivePath) {
                lines.push_back("active " + call.request<Proto::SetActiveSearchRequest>().uid());
            } else if (call.method == velocityPath) {
                const auto r = call.request<Proto::SetSearchVelocityRequest>();
                // The axis is 0 for azimuth and 1 for elevation. QString::number gives the short
                // form, "12.5", where std::to_string would give "12.500000".
                lines.push_back("velocity " + r.uid() + " " + std::to_string(r.axis()) + " " +
                                QString::number(r.velocity()).toStdString());
            } else if (call.method == radiusPath) {
                const auto r = call.request<Proto::SetSearchRadiusRequest>();
                lines.push_back("radius " + r.uid() + " " + std::to_string(r.axis()) + " " +
                                QString::number(r.radius()).toStdString());
            } else if (call.method == stepsPath) {
                const auto r = call.request<Proto::SetSearchStepsRequest>();
                lines.push_back("steps " + r.uid() + " " + std::to_string(r.axis()) + " " +
                                std::to_string(r.steps()));
            }
        }
        return lines;
    }

    // The order matters: the pointers below are initialised by searching this panel, so it must be
    // declared before them. They point to boxes the panel owns.
    SearchPanel panel{appData};
    QComboBox *selector = combo("right", true);
    QComboBox *azSteps = combo("right");
    QComboBox *elSteps = combo("left");
};

} // namespace

TEST_F(SearchPanelTest, SelectorFollowsTheActiveSearchAndFillsTheSteps)
{
    ASSERT_TRUE(selector && azSteps && elSteps);
    EXPECT_EQ(selector->currentText(), QStringLiteral("Spiral b"));
    EXPECT_EQ(spin("right", 89.9)->value(), 10);
    // Elevation velocity of b: 10 + 3.
    EXPECT_EQ(spin("left", 100)->value(), 13);
    EXPECT_EQ(items(azSteps), QStringList({"7"}));
    EXPECT_TRUE(azSteps->isEnabled());
    // Search b has an empty elevation list, so the box has nothing to offer.
    EXPECT_FALSE(elSteps->isEnabled());
    EXPECT_EQ(items(elSteps), QStringList());
    EXPECT_EQ(elSteps->currentText(), QString());

    selector->setCurrentIndex(0);
    EXPECT_EQ(items(azSteps), QStringList({"1", "3", "5"}));
    EXPECT_EQ(azSteps->currentText(), QStringLiteral("3"));
    EXPECT_EQ(items(elSteps), QStringList({"2", "4"}));
    EXPECT_EQ(elSteps->currentText(), QStringLiteral("4"));
    EXPECT_TRUE(elSteps->isEnabled());
    // Elevation radius of a: 1 + 1.
    EXPECT_EQ(spin("left", 89.9)->value(), 2);

    // No allowed azimuth steps: the box is emptied and disabled, no count of
    // the search before shows; a value outside the list selects none and is
    // marked.
    selector->setCurrentIndex(2);
    EXPECT_EQ(items(azSteps), QStringList());
    EXPECT_EQ(azSteps->currentText(), QString());
    EXPECT_FALSE(azSteps->isEnabled());
    EXPECT_EQ(items(elSteps), QStringList({"6", "8"}));
    // The current count 9 is not in {6, 8}, so no entry may pose as the controller's value.
    EXPECT_EQ(elSteps->currentIndex(), -1);
    EXPECT_EQ(elSteps->property("valid"), QVariant(false));
    EXPECT_EQ(elSteps->toolTip(), QStringLiteral("The controller's value 9 is not one of the choices."));

    // The controller's active search moves the selector.
    load("a");
    EXPECT_EQ(selector->currentText(), QStringLiteral("Spiral a"));
    EXPECT_EQ(spin("right", 89.9)->value(), 1);
    // One not listed is none.
    Proto::Search unlisted;
    unlisted.set_uid("z");
    // Handed directly to the model, as a change coming from the controller, with a uid that none
    // of the three rows has.
    appData->searchModel()->onActiveSearchChanged(unlisted);
    EXPECT_EQ(selector->currentIndex(), -1);
    EXPECT_FALSE(buttonWithText(&panel, QStringLiteral("Apply"))->isEnabled());
    // Switching the selector and following the active search change what is shown; neither may
    // send a command.
    EXPECT_TRUE(commands().empty());
}

TEST_F(SearchPanelTest, PanelBuiltOnALoadedModelShowsTheSelectedSearch)
{
    // The fixture's panel was built before the load and is filled by it. This one is built
    // afterwards, when no load follows, so it must read the model while it is constructed.
    SearchPanel later(appData);
    QComboBox *laterSelector = nullptr;
    QComboBox *laterAzSteps = nullptr;
    // combo() and spin() search the fixture's panel, so the boxes of this one are looked up here.
    for (QComboBox *box : later.findChildren<QComboBox *>()) {
        if (box->model() == appData->searchModel().data())
            laterSelector = box;
        else if (box->property("align") == "right")
            laterAzSteps = box;
    }
    ASSERT_TRUE(laterSelector && laterAzSteps);
    const int row = laterSelector->currentIndex();
    // Without a selected row there would be no search to compare with. Here it is row 1, search b,
    // with step count 7 and azimuth radius 10.
    ASSERT_GE(row, 0);
    const SearchModel::Search shown = appData->searchModel()->search(row);
    EXPECT_EQ(laterAzSteps->currentText(), QString::number(shown.steps().az()));
    for (QDoubleSpinBox *box : later.findChildren<QDoubleSpinBox *>()) {
        if (box->property("align") == "right" && box->maximum() == 89.9) {
            EXPECT_EQ(box->value(), shown.radius().az());
        }
    }
}

TEST_F(SearchPanelTest, EditsReachTheControllerOnlyThroughApply)
{
    // Keeps an unexpected error dialog from blocking the click, and its empty list later proves
    // that none opened.
    ModalCloser closer;
    QDoubleSpinBox *azRadius = spin("right", 89.9);
    azRadius->setFocus();
    // Selecting the whole text makes the typed digits replace the old number; Tab then takes the
    // focus away, which completes the edit.
    QTest::keyClick(azRadius, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(azRadius, QStringLiteral("12.5"));
    QTest::keyClick(azRadius, Qt::Key_Tab);
    // The model takes no edits.
    EXPECT_EQ(appData->searchModel()->search(1).radius().az(), 10);
    EXPECT_TRUE(commands().empty());

    // Search b allows no elevation steps: nothing is sent for them, though
    // search a, shown before it, allowed some.
    EXPECT_FALSE(elSteps->isEnabled());
    QTest::mouseClick(buttonWithText(&panel, QStringLiteral("Apply")), Qt::LeftButton);
    // Fixes the order too: the active search first, then velocities, radii and steps, azimuth
    // before elevation. Values that were not edited go along, such as velocity 10 + 2 = 12; the
    // typed radius is 12.5.
    EXPECT_EQ(commands(), std::vector<std::string>({"active b", "velocity b 0 12", "velocity b 1 13",
                                                    "radius b 0 12.5", "radius b 1 11", "steps b 0 7"}));
    EXPECT_TRUE(closer.seen().isEmpty());

    // Search c allows no azimuth steps, after b's 7; its elevation count 9
    // is not one of those allowed, and nobody picked another.
    selector->setCurrentIndex(2);
    // Drops the commands of the first Apply, so the next comparison sees the second one alone. The
    // scripted replies go as well and are set again.
    fake.reset();
    for (const std::string &path : {setActivePath, radiusPath, velocityPath, stepsPath})
        fake.reply(path, statusReply(Success));
    QTest::mouseClick(buttonWithText(&panel, QStringLiteral("Apply")), Qt::LeftButton);
    // Search c gives velocities 20 + 2 and 20 + 3 and radii 20 and 21. The 12.5 typed for b must
    // not turn up here.
    EXPECT_EQ(commands(), std::vector<std::string>({"active c", "velocity c 0 22", "velocity c 1 23",
                                                    "radius c 0 20", "radius c 1 21"}));
}

TEST_F(SearchPanelTest, EachFailedCallIsOneLine)
{
    // Covers both ways to fail: here the call itself ends with an error status, while the steps
    // call succeeds and carries the refusal in its reply.
    fake.fail(velocityPath, grpc::StatusCode::PERMISSION_DENIED, "role");
    fake.reply(stepsPath, statusReply(ErrorNotAllowed, "Too <many>"));
    ModalCloser closer;
    QTest::mouseClick(buttonWithText(&panel, QStringLiteral("Apply")), Qt::LeftButton);
    // Three calls fail, yet there is a single dialog for them.
    ASSERT_EQ(closer.seen().size(), 1);
    const QString text = closer.seen().first();
    EXPECT_TRUE(text.contains(QStringLiteral("Failed to set search settings. The following errors occurred: <br>")));
    // Search b allows no elevation steps: no call, no line for them.
    EXPECT_TRUE(text.endsWith(QStringLiteral("Az Velocity - Permission Denied!<br/>El Velocity - Permission Denied!<br/>"
                                             "Az Steps - Too &lt;many&gt;")))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Radius")));
    // One active call, two velocities, two radii and one step count: a failure does not keep the
    // later calls from being sent.
    EXPECT_EQ(commands().size(), 6u);
}

// The spin boxes show two decimals: a value the operator leaves goes back as
// the controller gave it, one the operator typed as typed.
TEST_F(SearchPanelTest, UntouchedValuesGoBackUnrounded)
{
    Proto::Search fine = search("b", 10, {7}, 7, {}, 0);
    // Needs three decimals, so the box cannot show it exactly; sending the box's own number would
    // change the controller's value. The same holds for 3.14159, shown with two decimals.
    fine.mutable_radius()->set_az(0.125);
    fine.mutable_velocity()->set_el(3.14159);
    fake.stream(listPath, std::vector<Proto::Search>{fine});
    fake.reply(activePath, activeReply("b"));
    appData->searchModel()->load();
    ASSERT_EQ(selector->currentText(), QStringLiteral("Spiral b"));

    QDoubleSpinBox *elRadius = spin("left", 89.9);
    elRadius->setFocus();
    QTest::keyClick(elRadius, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(elRadius, QStringLiteral("4.5"));
    // Focus passing through an editor changes nothing.
    QDoubleSpinBox *azRadius = spin("right", 89.9);
    // Moving the focus here also completes the edit in the elevation radius box, which got no Tab
    // of its own.
    azRadius->setFocus();
    QTest::keyClick(azRadius, Qt::Key_Tab);

    ModalCloser closer;
    QTest::mouseClick(buttonWithText(&panel, QStringLiteral("Apply")), Qt::LeftButton);
    // The two untouched values come back with the digits the controller gave, 3.14159 and 0.125,
    // next to the typed 4.5.
    EXPECT_EQ(commands(), std::vector<std::string>({"active b", "velocity b 0 12", "velocity b 1 3.14159",
                                                    "radius b 0 0.125", "radius b 1 4.5", "steps b 0 7"}));
    EXPECT_TRUE(closer.seen().isEmpty());
}

// A list that could not be read leaves the panel without a search: its
// editors say why and show nothing, and Apply sends nothing.
TEST_F(SearchPanelTest, RefusedListSendsNothing)
{
    // Both reads are refused, so loading again must also clear the searches the fixture had
    // loaded.
    fake.fail(listPath, grpc::StatusCode::PERMISSION_DENIED, "role");
    fake.fail(activePath, grpc::StatusCode::PERMISSION_DENIED, "role");
    appData->searchModel()->load();
    ASSERT_EQ(selector->count(), 0);

    for (QDoubleSpinBox *box : panel.findChildren<QDoubleSpinBox *>()) {
        EXPECT_FALSE(box->isEnabled());
        EXPECT_TRUE(box->toolTip().startsWith(QStringLiteral("Could not be read: "))) << box->toolTip().toStdString();
        // A digit left in a disabled box would still read as a value of the controller.
        EXPECT_FALSE(box->text().contains(QRegularExpression(QStringLiteral("[0-9]")))) << box->text().toStdString();
    }
    for (QComboBox *box : {selector, azSteps, elSteps}) {
        EXPECT_FALSE(box->isEnabled());
        EXPECT_TRUE(box->toolTip().startsWith(QStringLiteral("Could not be read: ")));
    }
    QPushButton *apply = nullptr;
    for (QPushButton *button : panel.findChildren<QPushButton *>()) {
        if (button->text() == QStringLiteral("Apply"))
            apply = button;
    }
    ASSERT_TRUE(apply);
    EXPECT_FALSE(apply->isEnabled());
    // A click on a disabled button does nothing, so the slot is called directly to show that it
    // holds back by itself.
    panel.onApply();
    EXPECT_TRUE(commands().empty());

    // Read again: the searches come back, and with them the editors.
    fake.reset();
    // The same panel must recover from the refusal: the boxes are enabled again and the reason is
    // gone from the tool tip.
    load("a");
    EXPECT_TRUE(spin("right", 89.9)->isEnabled());
    EXPECT_EQ(spin("right", 89.9)->toolTip(), QString());
    EXPECT_TRUE(apply->isEnabled());
}

// An active search that could not be read selects none: nothing is shown as
// the controller's, and Apply, disabled, says why, until the operator picks
// a search.
TEST_F(SearchPanelTest, AnUnreadActiveSearchSelectsNone)
{
    ModalCloser closer;
    // The call succeeds and even names search a, but the status in the reply is a refusal, so that
    // uid must not be used.
    Proto::SearchReply refused;
    *refused.mutable_status() = statusReply(ErrorNotAllowed, "not now");
    refused.mutable_search()->set_uid("a");
    fake.reply(activePath, refused);
    appData->searchModel()->load();
    QAbstractButton *apply = buttonWithText(&panel, QStringLiteral("Apply"));
    ASSERT_TRUE(apply);
    SearchPanel later(appData);
    // Covers both ways a panel learns of the refusal: the first was on screen during the load, the
    // second was built after it.
    for (SearchPanel *shown : {&panel, &later}) {
        QComboBox *names = nullptr;
        for (QComboBox *box : shown->findChildren<QComboBox *>())
            if (box->model() == appData->searchModel().data())
                names = box;
        ASSERT_TRUE(names);
        EXPECT_EQ(names->count(), 3);
        EXPECT_EQ(names->currentIndex(), -1);
        // The list itself was read, so the selector stays usable; it is the way out of this state.
        EXPECT_TRUE(names->isEnabled());
        QAbstractButton *button = buttonWithText(shown, QStringLiteral("Apply"));
        EXPECT_FALSE(button->isEnabled());
        EXPECT_EQ(button->toolTip(), QStringLiteral("Could not be read: not now"));
        for (QDoubleSpinBox *box : shown->findChildren<QDoubleSpinBox *>())
            EXPECT_FALSE(box->text().contains(QRegularExpression(QStringLiteral("[0-9]")))) << box->text().toStdString();
    }
    panel.onApply();
    EXPECT_TRUE(commands().empty());

    // The operator's pick is a choice: Apply sends it.
    ASSERT_TRUE(pickInList(selector, 1));
    ASSERT_TRUE(apply->isEnabled());
    QTest::mouseClick(apply, Qt::LeftButton);
    EXPECT_EQ(commands(), std::vector<std::string>({"active b", "velocity b 0 12", "velocity b 1 13",
                                                    "radius b 0 10", "radius b 1 11", "steps b 0 7"}));
    EXPECT_TRUE(closer.seen().isEmpty());
}

// A step count outside the allowed list is sent only once the operator has
// picked one.
TEST_F(SearchPanelTest, AStepCountOutsideTheListIsNotSentUntilPicked)
{
    ModalCloser closer;
    load("c");
    ASSERT_EQ(selector->currentText(), QStringLiteral("Spiral c"));
    ASSERT_EQ(elSteps->currentIndex(), -1);
    EXPECT_EQ(elSteps->property("valid"), QVariant(false));
    QAbstractButton *apply = buttonWithText(&panel, QStringLiteral("Apply"));
    QTest::mouseClick(apply, Qt::LeftButton);
    // The shown values of c go out without a steps line: 9 is not a valid choice, and azimuth has
    // no choices at all.
    EXPECT_EQ(commands(), std::vector<std::string>({"active c", "velocity c 0 22", "velocity c 1 23",
                                                    "radius c 0 20", "radius c 1 21"}));

    fake.reset();
    for (const std::string &path : {setActivePath, radiusPath, velocityPath, stepsPath})
        fake.reply(path, statusReply(Success));
    // Row 1 of {6, 8} is the count 8.
    ASSERT_TRUE(pickInList(elSteps, 1));
    // The mark is taken off altogether: the property is back to an invalid QVariant, not set to
    // true.
    EXPECT_EQ(elSteps->property("valid"), QVariant());
    QTest::mouseClick(apply, Qt::LeftButton);
    EXPECT_EQ(commands(), std::vector<std::string>({"active c", "velocity c 0 22", "velocity c 1 23",
                                                    "radius c 0 20", "radius c 1 21", "steps c 1 8"}));
    EXPECT_TRUE(closer.seen().isEmpty());
}

// What the controller refuses is put back: a value to the controller's, the
// choice of the search to its active one; one report lists every refusal.
TEST_F(SearchPanelTest, ARefusedApplyIsPutBackAndReportedOnce)
{
    QDoubleSpinBox *azRadius = spin("right", 89.9);
    QDoubleSpinBox *elVelocity = spin("left", 100);
    // pick is the selector row the operator chooses, and refuseActive makes the controller refuse
    // to activate it. selected is the name the selector must show after Apply, and lines is how
    // the report must end.
    struct Case
    {
        const char *name;
        int pick;
        bool refuseActive;
        const char *selected;
        const char *lines;
    };
    // Row 1 is b, already active, so the first case is about a value alone. Row 0 is a, so in the
    // second the refused choice has to go back from a to b.
    const Case cases[] = {
        {"a value refused", 1, false, "Spiral b", "Az Radius - Permission Denied!"},
        {"the search and a value refused", 0, true, "Spiral b",
         "Active Search - not now<br/>Az Radius - Permission Denied!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The order matters for each case: the reset clears calls and answers, the setters get
        // their replies, and loading b puts the panel back to the controller's values, since the
        // case before may have left a typed 42.
        fake.reset();
        for (const std::string &path : {setActivePath, radiusPath, velocityPath, stepsPath})
            fake.reply(path, statusReply(Success));
        load("b");
        if (c.refuseActive)
            fake.reply(setActivePath, statusReply(ErrorNotAllowed, "not now"));
        // Decides by axis: azimuth is refused and elevation accepted, so the report has a line for
        // the azimuth radius and none for the other.
        fake.onUnary<Proto::SetSearchRadiusRequest, StatusReply>(
            radiusPath, [](const Proto::SetSearchRadiusRequest &request, StatusReply *reply) {
                *reply = statusReply(request.axis() == 0 ? ErrorPermissionDenied : Success);
                return grpc::Status::OK;
            });
        ASSERT_TRUE(pickInList(selector, c.pick));
        // Kept from before Apply, because the selector may show another search afterwards.
        const SearchModel::Search picked = appData->searchModel()->search(c.pick);
        for (QDoubleSpinBox *box : {azRadius, elVelocity}) {
            box->setFocus();
            QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(box, QStringLiteral("42"));
            QTest::keyClick(box, Qt::Key_Tab);
        }
        ModalCloser closer;
        QTest::mouseClick(buttonWithText(&panel, QStringLiteral("Apply")), Qt::LeftButton);
        ASSERT_EQ(closer.seen().size(), 1);
        EXPECT_TRUE(closer.seen().first().contains(QStringLiteral("Failed to set search settings.")));
        EXPECT_TRUE(closer.seen().first().endsWith(QString::fromLatin1(c.lines))) << closer.seen().first().toStdString();
        EXPECT_EQ(selector->currentText(), QString::fromLatin1(c.selected));
        // Read after Apply, so this is the search the selector went back to: b in both cases, not
        // the a picked in the second.
        const SearchModel::Search shown = appData->searchModel()->search(selector->currentIndex());
        // The refused radius shows the controller's again; the velocity it
        // took stays as typed where the search is the one edited.
        EXPECT_EQ(azRadius->value(), shown.radius().az());
        // In the first case the accepted 42 stays. In the second the panel shows b again, whose
        // velocity is 10 + 3 = 13, since the 42 was typed for a.
        EXPECT_EQ(elVelocity->value(), c.refuseActive ? shown.velocity().el() : 42);
        // The values went to the picked search even when its activation was refused: in the second
        // case the uid is a, although the panel shows b again.
        EXPECT_EQ(fake.lastRequest<Proto::SetSearchVelocityRequest>(velocityPath).uid(), picked.uid());
    }
}

// A search whose azimuth radius and velocity and azimuth step count the
// controller gives as unknown (NaN, infinite, beyond any instrument): those
// fields show no number and say so, the steps box selects none; Apply after
// changing another field sends none of them (no 0, no 0.1, no step count);
// a value typed or picked there is sent.
TEST_F(SearchPanelTest, ValuesTheControllerDidNotGiveAreNotSentUntilTyped)
{
    // One closer serves the three rounds, so the check after the loop covers the clicks of them
    // all.
    ModalCloser closer;
    QDoubleSpinBox *azRadius = spin("right", 89.9);
    QDoubleSpinBox *azVelocity = spin("right", 100);
    QDoubleSpinBox *elRadius = spin("left", 89.9);
    QAbstractButton *apply = buttonWithText(&panel, QStringLiteral("Apply"));
    // The first two are not finite; 1e300 is, but lies far above the boxes' maximum, so a test for
    // finite numbers alone would let it through.
    for (const double unknown :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1e300}) {
        SCOPED_TRACE(unknown);
        Proto::Search given = search("b", 10, {1, 3, 5}, 3, {}, 0);
        given.mutable_radius()->set_az(unknown);
        given.mutable_velocity()->set_az(unknown);
        given.mutable_steps()->set_az(unknown);
        // Each round starts from a fresh script and loads the search again, which also discards
        // what the round before typed and picked.
        fake.reset();
        for (const std::string &path : {setActivePath, radiusPath, velocityPath, stepsPath})
            fake.reply(path, statusReply(Success));
        fake.stream(listPath, std::vector<Proto::Search>{given});
        fake.reply(activePath, activeReply("b"));
        appData->searchModel()->load();
        ASSERT_EQ(selector->currentText(), QStringLiteral("Spiral b"));

        for (QDoubleSpinBox *box : {azRadius, azVelocity}) {
            EXPECT_EQ(box->text(), FormState::dash());
            // An unknown value does not lock the field, since typing into it is how the operator
            // supplies one.
            EXPECT_TRUE(box->isEnabled());
            EXPECT_EQ(box->toolTip(), FormState::unknownToolTip());
        }
        EXPECT_EQ(azSteps->currentIndex(), -1);
        // The allowed counts 1, 3 and 5 are known, so a pick is possible although the current
        // count is not.
        EXPECT_TRUE(azSteps->isEnabled());
        EXPECT_EQ(azSteps->toolTip(), FormState::unknownToolTip());

        elRadius->setFocus();
        QTest::keyClick(elRadius, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(elRadius, QStringLiteral("4.5"));
        QTest::keyClick(elRadius, Qt::Key_Tab);
        QTest::mouseClick(apply, Qt::LeftButton);
        // Just the known elevation values go out: velocity 10 + 3 = 13 and the typed radius 4.5.
        // Azimuth has no known value, and elevation allows no steps.
        EXPECT_EQ(commands(), std::vector<std::string>({"active b", "velocity b 1 13", "radius b 1 4.5"}));

        fake.reset();
        for (const std::string &path : {setActivePath, radiusPath, velocityPath, stepsPath})
            fake.reply(path, statusReply(Success));
        azRadius->setFocus();
        QTest::keyClick(azRadius, Qt::Key_A, Qt::ControlModifier);
        // Zero is typed on purpose: once entered it is a real value and must be sent, unlike the
        // dash it replaces.
        QTest::keyClicks(azRadius, QStringLiteral("0"));
        QTest::keyClick(azRadius, Qt::Key_Tab);
        EXPECT_EQ(azRadius->text(), QStringLiteral("0.00"));
        // Row 2 of {1, 3, 5} is the count 5.
        ASSERT_TRUE(pickInList(azSteps, 2));
        QTest::mouseClick(apply, Qt::LeftButton);
        // The azimuth radius 0 and the step count 5 now join in. The azimuth velocity, still
        // untouched, stays out, and the elevation radius keeps the 4.5 typed before the first
        // Apply.
        EXPECT_EQ(commands(), std::vector<std::string>({"active b", "velocity b 1 13", "radius b 0 0",
                                                        "radius b 1 4.5", "steps b 0 5"}));
    }
    EXPECT_TRUE(closer.seen().isEmpty());
}
