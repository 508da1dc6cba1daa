// Editors filled from the controller's status follow it: while no status of
// the controller's is in they show no number and their commands are
// disabled, an unknown value is never loaded as a number, and no command
// sends a value that was neither read nor typed. The designates panel, the
// stow page and the designate dialog, fed through the status stream of the
// fake controller and, across controllers, through the main window against
// two simulated ones.

#include "mainwindowtest.h"
#include "support/clientsession.h"
#include "testpki.h"

#include "dialogs/designatedialog.h"
#include "rpc/authclientservice.h"
#include "rpc/statusclientservice.h"
#include "services/designateclientservice.h"
#include "services/motionclientservice.h"
#include "settings/stowhardwarepanel.h"
#include "state/statusmodel.h"
#include "ui/axismodepanel.h"
#include "ui/designatespanel.h"
#include "widgets/formstate.h"

#include "nv-auth.pb.h"
#include "nv-designate.pb.h"
#include "nv-motion.pb.h"
#include "nv-status.pb.h"

#include <QDoubleSpinBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest/QTest>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

using namespace Veltrane;
using namespace Veltrane::Test;
namespace StatusProto = Veltrane::Norvastile::Proto::Status;
namespace Motion = Veltrane::Norvastile::Proto::Motion;
namespace Auth = Veltrane::Norvastile::Proto::Auth;
namespace DesignateProto = Veltrane::Norvastile::Proto::Designate;

namespace {

const std::string statusPath = ClientTest::path("Status", "GetStatus");
const std::string movePath = ClientTest::path("Motion", "MovePosition");
const std::string setStowPath = ClientTest::path("Motion", "SetStowPosition");
const std::string createPath = ClientTest::path("Designate", "Create");

const QString NoStatus = QStringLiteral("No status from the controller yet.");

// Whether the box shows a number.
bool showsNumber(const QAbstractSpinBox *box)
{
    return box->text().contains(QRegularExpression(QStringLiteral("[0-9]")));
}

// The controller's status stream through the fake controller, a client
// logged in as the program does.
class StatusFieldsTest : public ClientTest
{
protected:
    StatusFieldsTest()
    {
        addService<StatusClientService>();
        addService<MotionClientService>();
        addService<DesignateClientService>();
        auth = addService<AuthClientService>();
        fake.eventStream(statusPath);
        fake.reply(movePath, statusReply(Success));
        for (const char *method : {"SetStowPosition", "SaveConfiguration"})
            fake.reply(path("Motion", method), statusReply(Success));
        Motion::GetStowPositionReply stow;
        stow.set_az(1.5);
        stow.set_el(88);
        fake.reply(path("Motion", "GetStowPosition"), stow);
        DesignateProto::CreateReply created;
        created.mutable_designate()->set_guid("g-new");
        fake.reply(createPath, created);
        scriptLogIn(fake, Auth::USER_ROLE_OPERATE);
    }

    ~StatusFieldsTest() override { appData->channel()->stopAsyncStreams(); }

    // Connects, logs in and starts the streams, as the program does.
    bool logIn()
    {
        return connectAndLogIn(*appData, *auth, QString::fromStdString(fake.address()), QStringLiteral("op"),
                               QStringLiteral("pw"))
               && fake.waitForOpenStreams(statusPath, 1);
    }

    // The controller's next status, both axes in Manual mode, edited; in
    // once the status model has it.
    bool push(const std::function<void(StatusProto::Status &)> &edit)
    {
        StatusProto::Status status;
        m_time += 100;
        status.set_time(m_time);
        for (const Axis axis : {Az, El}) {
            StatusProto::AxisStatus *entry = status.add_axis();
            entry->set_axis(axis);
            entry->set_modeactive(AOM_Manual);
        }
        if (edit)
            edit(status);
        return pushStatus(fake, *appData, status);
    }

    // "axis position" of every move so far.
    std::vector<std::pair<int, double>> moves() const
    {
        std::vector<std::pair<int, double>> sent;
        for (const auto &request : fake.requests<Motion::MovePositionRequest>(movePath))
            sent.emplace_back(request.axis(), request.position());
        return sent;
    }

    QSharedPointer<AuthClientService> auth;

private:
    qint64 m_time = 1700000000000;
};

using Moves = std::vector<std::pair<int, double>>;

} // namespace

// A command position the status does not know (NaN, infinite, or beyond
// any pedestal) shows no number; Go moves only the axis whose position is
// known (or typed).
TEST_F(StatusFieldsTest, AnUnknownCommandPositionShowsNoNumberAndGoesNowhere)
{
    DesignatesPanel panel(appData, false);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    ASSERT_TRUE(logIn());
    auto *az = panel.findChild<QDoubleSpinBox *>(QStringLiteral("azimuth"));
    auto *el = panel.findChild<QDoubleSpinBox *>(QStringLiteral("elevation"));
    auto *go = panel.findChild<QPushButton *>(QStringLiteral("go"));
    const double inf = std::numeric_limits<double>::infinity();
    size_t before = 0;
    for (const double bad : {std::numeric_limits<double>::quiet_NaN(), inf, -inf, 1e300}) {
        SCOPED_TRACE(bad);
        ASSERT_TRUE(push([&](StatusProto::Status &s) {
            s.mutable_axis(Az)->set_positioncommand(bad);
            s.mutable_axis(El)->set_positioncommand(20);
        }));
        // The panel loads what it shows when it is shown.
        panel.hide();
        panel.show();
        EXPECT_FALSE(showsNumber(az)) << az->text().toStdString();
        // Open to a target the operator types, saying the controller gave none.
        EXPECT_TRUE(az->isEnabled());
        EXPECT_EQ(az->toolTip(), FormState::unknownToolTip());
        EXPECT_EQ(el->text(), QStringLiteral("20.000"));
        ASSERT_TRUE(go->isEnabled());
        QTest::mouseClick(go, Qt::LeftButton);
        const Moves all = moves();
        EXPECT_EQ(Moves(all.begin() + long(before), all.end()), (Moves{{El, 20}}));
        before = all.size();
    }
    for (const auto &move : moves())
        EXPECT_TRUE(std::isfinite(move.second));
}

// What the operator typed survives a lost link to the same controller: the
// fields show no number and Go is disabled while the link is down, the
// first status after it brings the controller's positions back with the
// typed one over them, and nothing moves until Go.
TEST_F(StatusFieldsTest, ATypedPositionSurvivesALostLinkAndGoesOutOnlyOnGo)
{
    DesignatesPanel panel(appData, false);
    ASSERT_TRUE(showActive(&panel));
    ASSERT_TRUE(logIn());
    ASSERT_TRUE(push([](StatusProto::Status &s) {
        s.mutable_axis(Az)->set_positioncommand(10);
        s.mutable_axis(El)->set_positioncommand(20);
    }));
    QPointer<QDoubleSpinBox> az = panel.findChild<QDoubleSpinBox *>(QStringLiteral("azimuth"));
    QPointer<QDoubleSpinBox> el = panel.findChild<QDoubleSpinBox *>(QStringLiteral("elevation"));
    QPointer<QPushButton> go = panel.findChild<QPushButton *>(QStringLiteral("go"));
    ASSERT_EQ(az->text(), QStringLiteral("10.000"));
    ASSERT_TRUE(giveFocus(az));
    az->selectAll();
    QTest::keyClicks(az, QStringLiteral("111"));
    QTest::keyClick(az, Qt::Key_Return);

    fake.stop();
    ASSERT_TRUE(waitUntil([&] { return !appData->channel()->isConnected(); }, 15000));
    ASSERT_TRUE(az && el && go);
    EXPECT_FALSE(showsNumber(az)) << az->text().toStdString();
    EXPECT_FALSE(showsNumber(el)) << el->text().toStdString();
    EXPECT_FALSE(go->isEnabled());
    EXPECT_EQ(go->toolTip(), NoStatus);

    ASSERT_TRUE(fake.start());
    ASSERT_TRUE(logIn());
    EXPECT_FALSE(go->isEnabled()); // until the first status
    ASSERT_TRUE(push([](StatusProto::Status &s) {
        s.mutable_axis(Az)->set_positioncommand(30);
        s.mutable_axis(El)->set_positioncommand(40);
    }));
    ASSERT_TRUE(az && el && go);
    EXPECT_EQ(az->text(), QStringLiteral("111.000"));
    EXPECT_EQ(el->text(), QStringLiteral("40.000"));
    EXPECT_TRUE(go->isEnabled());
    EXPECT_TRUE(moves().empty());
    QTest::mouseClick(go, Qt::LeftButton);
    EXPECT_EQ(moves(), (Moves{{Az, 111}, {El, 40}}));
}

// What one user typed is not another's: after a lost link, a log-in to the
// same controller as another user, or as the same user in another role,
// loads the controller's positions.
TEST_F(StatusFieldsTest, ATypedPositionIsNotKeptForAnotherUser)
{
    struct Case
    {
        const char *user;
        Auth::UserRole role;
    };
    const Case cases[] = {{"other", Auth::USER_ROLE_OPERATE}, {"op", Auth::USER_ROLE_FACTORY}};
    DesignatesPanel panel(appData, false);
    ASSERT_TRUE(showActive(&panel));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.user);
        scriptLogIn(fake, Auth::USER_ROLE_OPERATE);
        ASSERT_TRUE(logIn());
        ASSERT_TRUE(push([](StatusProto::Status &s) {
            s.mutable_axis(Az)->set_positioncommand(10);
            s.mutable_axis(El)->set_positioncommand(20);
        }));
        QPointer<QDoubleSpinBox> az = panel.findChild<QDoubleSpinBox *>(QStringLiteral("azimuth"));
        ASSERT_TRUE(giveFocus(az));
        az->selectAll();
        QTest::keyClicks(az, QStringLiteral("111"));
        QTest::keyClick(az, Qt::Key_Return);
        ASSERT_EQ(az->text(), QStringLiteral("111.000"));

        fake.stop();
        ASSERT_TRUE(waitUntil([&] { return !appData->channel()->isConnected(); }, 15000));
        ASSERT_TRUE(fake.start());
        Auth::LoginReply login;
        login.mutable_token()->set_username(c.user);
        fake.reply(path("Auth", "Login"), login);
        Auth::AccessReply access;
        access.mutable_token()->set_token("access");
        access.mutable_token()->set_username(c.user);
        access.mutable_token()->set_role(c.role);
        fake.reply(path("Auth", "RefreshAccessToken"), access);
        ASSERT_TRUE(connectAndLogIn(*appData, *auth, QString::fromStdString(fake.address()), QString::fromUtf8(c.user),
                                    QStringLiteral("pw"))
                    && fake.waitForOpenStreams(statusPath, 1));
        ASSERT_TRUE(push([](StatusProto::Status &s) {
            s.mutable_axis(Az)->set_positioncommand(30);
            s.mutable_axis(El)->set_positioncommand(40);
        }));
        ASSERT_TRUE(az);
        EXPECT_EQ(az->text(), QStringLiteral("30.000"));
        QPointer<QPushButton> go = panel.findChild<QPushButton *>(QStringLiteral("go"));
        const Moves before = moves();
        QTest::mouseClick(go, Qt::LeftButton);
        const Moves sent = moves();
        EXPECT_EQ(Moves(sent.begin() + long(before.size()), sent.end()), (Moves{{Az, 30}, {El, 40}}));
        appData->channel()->disconnectFromHost();
        ASSERT_TRUE(waitUntil([&] { return !appData->channel()->isConnected(); }));
    }
}

// The stow page stores only a raw encoder position the controller gave:
// before any status, with one it gives as unknown, and just after a
// same-user log-in restarted the streams, the boxes show no number and the
// button, disabled, says why; nothing is sent.
TEST_F(StatusFieldsTest, TheStowPageStoresOnlyARawEncoderPositionTheControllerGave)
{
    scriptLogIn(fake, Auth::USER_ROLE_FACTORY);
    ASSERT_TRUE(logIn());
    StowHardwarePanel page(appData);
    ASSERT_TRUE(showActive(&page));
    QPushButton *set = page.setButton();
    const auto expectNoPositions = [&](const char *when, int stored) {
        SCOPED_TRACE(when);
        for (int i = 0; i < 4; ++i)
            EXPECT_FALSE(showsNumber(page.positionBox(i))) << i << " " << page.positionBox(i)->text().toStdString();
        EXPECT_FALSE(set->isEnabled());
        EXPECT_EQ(set->toolTip(), NoStatus);
        QTest::mouseClick(set, Qt::LeftButton);
        page.onApply();
        EXPECT_EQ(fake.callCount(setStowPath), stored);
    };
    expectNoPositions("before any status", 0);

    ASSERT_TRUE(push([](StatusProto::Status &s) {
        s.mutable_axis(Az)->set_positionencoder(std::numeric_limits<double>::quiet_NaN());
        s.mutable_axis(El)->set_positionencoder(45);
    }));
    EXPECT_FALSE(showsNumber(page.positionBox(2))) << page.positionBox(2)->text().toStdString();
    EXPECT_EQ(page.positionBox(3)->text(), QString::fromUtf8("45.000 °"));
    EXPECT_FALSE(set->isEnabled());
    EXPECT_EQ(set->toolTip(), QStringLiteral("No raw encoder position from the controller."));
    page.onApply();
    EXPECT_EQ(fake.callCount(setStowPath), 0);

    ASSERT_TRUE(push([](StatusProto::Status &s) {
        s.mutable_axis(Az)->set_positionencoder(12.5);
        s.mutable_axis(El)->set_positionencoder(45);
    }));
    ASSERT_TRUE(set->isEnabled());
    EXPECT_TRUE(set->toolTip().isEmpty());
    QTest::mouseClick(set, Qt::LeftButton);
    ASSERT_EQ(fake.callCount(setStowPath), 1);
    const auto stored = fake.lastRequest<Motion::SetStowPositionRequest>(setStowPath);
    EXPECT_EQ(stored.az(), 12.5);
    EXPECT_EQ(stored.el(), 45);

    // The same user logs in again: the streams restart, the status is the
    // empty one until the controller's next.
    ASSERT_FALSE(auth->login(QStringLiteral("op"), QStringLiteral("pw")));
    ASSERT_FALSE(auth->refreshAccessToken());
    ASSERT_TRUE(restartStreamsAndWait(statusPath));
    expectNoPositions("after the streams restarted", 1);
}

// Use Current Position takes only a position the controller gave; a
// coordinate the controller gave as unknown is not saved back.
TEST_F(StatusFieldsTest, TheDesignateDialogTakesAndSavesOnlyKnownPositions)
{
    ASSERT_TRUE(logIn());
    DesignateDialog dialog(appData);
    ASSERT_TRUE(showActive(&dialog));
    QAbstractButton *use = buttonWithText(&dialog, QStringLiteral("Use Current Position"));
    auto *az = dialog.findChild<QDoubleSpinBox *>(QStringLiteral("azimuth"));
    auto *el = dialog.findChild<QDoubleSpinBox *>(QStringLiteral("elevation"));
    az->setValue(5);
    EXPECT_FALSE(use->isEnabled());
    EXPECT_EQ(use->toolTip(), NoStatus);
    dialog.onUseCurrentPosition();
    EXPECT_EQ(az->value(), 5);

    ASSERT_TRUE(push([](StatusProto::Status &s) {
        s.mutable_axis(Az)->set_positionactual(std::numeric_limits<double>::quiet_NaN());
        s.mutable_axis(El)->set_positionactual(30);
    }));
    EXPECT_FALSE(use->isEnabled());
    EXPECT_EQ(use->toolTip(), QStringLiteral("No current position from the controller."));
    dialog.onUseCurrentPosition();
    EXPECT_EQ(az->value(), 5);
    EXPECT_EQ(el->value(), 0);

    ASSERT_TRUE(push([](StatusProto::Status &s) {
        s.mutable_axis(Az)->set_positionactual(123.25);
        s.mutable_axis(El)->set_positionactual(30);
    }));
    ASSERT_TRUE(use->isEnabled());
    QTest::mouseClick(use, Qt::LeftButton);
    EXPECT_EQ(az->value(), 123.25);
    EXPECT_EQ(el->value(), 30);

    // An edited designate whose azimuth the controller gave as unknown: no
    // number, and Save waits until the operator gives one.
    DesignateProto::Designate unknown;
    unknown.set_guid("g1");
    unknown.set_name("Lost");
    unknown.mutable_hcs()->set_az(std::numeric_limits<double>::quiet_NaN());
    unknown.mutable_hcs()->set_el(10);
    DesignateDialog edit(appData, unknown);
    ASSERT_TRUE(showActive(&edit));
    auto *editAz = edit.findChild<QDoubleSpinBox *>(QStringLiteral("azimuth"));
    QAbstractButton *save = buttonWithText(&edit, QStringLiteral("Save"));
    EXPECT_FALSE(showsNumber(editAz));
    EXPECT_FALSE(save->isEnabled());
    EXPECT_EQ(save->toolTip(),
              QStringLiteral("No value for Azimuth [\u00B0] (not given by the controller): type one first."));
    edit.accept();
    EXPECT_EQ(fake.callCount(path("Designate", "Update")), 0);
    fake.reply(path("Designate", "Update"), statusReply(Success));
    QTest::mouseClick(buttonWithText(&edit, QStringLiteral("Use Current Position")), Qt::LeftButton);
    ASSERT_TRUE(save->isEnabled());
    QTest::mouseClick(save, Qt::LeftButton);
    ASSERT_EQ(fake.callCount(path("Designate", "Update")), 1);
    const auto updated = fake.lastRequest<DesignateProto::Designate>(path("Designate", "Update"));
    EXPECT_EQ(updated.hcs().az(), 123.25);
    EXPECT_EQ(updated.hcs().el(), 30);
}

namespace {

// The main window against two simulated controllers: the first logged in.
class StatusFieldsWindowTest : public MainWindowTest
{
protected:
    QSharedPointer<MotionClientService> motion() const
    {
        return window->appData()->getService<MotionClientService>(MotionClientService::serviceId());
    }

    // Both axes of the controller logged in to in Manual mode, commanded to
    // az and el, as its status says.
    void commandPositions(double az, double el)
    {
        ASSERT_FALSE(motion()->setOpMode(AllAxes, AOM_Manual));
        ASSERT_FALSE(motion()->movePositionAbsolute(Az, az, 10, 10, 10));
        ASSERT_FALSE(motion()->movePositionAbsolute(El, el, 10, 10, 10));
        const QSharedPointer<StatusModel> model = window->appData()->statusModel();
        ASSERT_TRUE(waitUntil([&] {
            const StatusProto::Status &s = model->status();
            return s.axis(Az).positioncommand() == az && s.axis(El).positioncommand() == el
                   && s.axis(Az).modeactive() == AOM_Manual && s.axis(El).modeactive() == AOM_Manual;
        }));
    }

    // The Manual mode's page shown (loading the status's positions).
    void showDesignates()
    {
        QPushButton *designates = nullptr;
        for (QPushButton *button : window->findChildren<QPushButton *>()) {
            if (button->property("control") == QStringLiteral("modesetting")
                && button->property("sid").toInt() == AxisModePanel::SI_Designates && button->isVisible())
                designates = button;
        }
        ASSERT_TRUE(designates);
        QTest::mouseClick(designates, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return window && field("azimuth") && field("azimuth")->isVisible(); }));
    }

    QDoubleSpinBox *field(const char *name) const
    {
        auto *panel = window ? window->findChild<DesignatesPanel *>() : nullptr;
        return panel ? panel->findChild<QDoubleSpinBox *>(QString::fromLatin1(name)) : nullptr;
    }

    QPushButton *go() const
    {
        auto *panel = window ? window->findChild<DesignatesPanel *>() : nullptr;
        return panel ? panel->findChild<QPushButton *>(QStringLiteral("go")) : nullptr;
    }

    void type(const char *name, const QString &text)
    {
        ASSERT_TRUE(field(name) && showActive(field(name)->window()));
        QDoubleSpinBox *box = field(name);
        ASSERT_TRUE(giveFocus(box));
        box->selectAll();
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Return);
    }

    static Moves movesOf(FakeController &fake)
    {
        Moves sent;
        for (const auto &request : fake.requests<Motion::MovePositionRequest>(movePath))
            sent.emplace_back(request.axis(), request.position());
        return sent;
    }

    // Another client holds the controller's axes in Manual mode at az and
    // el (a simulated controller tracks a pass from its start).
    void holdAt(ControllerSim &controller, double az, double el)
    {
        const auto client = QSharedPointer<AppData>::create();
        const auto login = registerService<AuthClientService>(client);
        const auto moves = registerService<MotionClientService>(client);
        ASSERT_TRUE(connectAndLogIn(*client, *login, QString::fromStdString(controller.address()),
                                    QString::fromLatin1(User), QString::fromLatin1(Password)));
        ASSERT_FALSE(moves->setOpMode(AllAxes, AOM_Manual));
        ASSERT_FALSE(moves->movePositionAbsolute(Az, az, 10, 10, 10));
        ASSERT_FALSE(moves->movePositionAbsolute(El, el, 10, 10, 10));
        client->shutdown();
    }

    // Another controller: a certificate of its own, as every controller has.
    std::unique_ptr<ControllerSim> second()
    {
        auto controller = std::make_unique<ControllerSim>(simOptions(), TestPki::trustedSecond());
        EXPECT_TRUE(controller->start());
        const QString target = QString::fromStdString(controller->address());
        ServerEntry entry(QString(), target.section(':', 0, 0), quint16(target.section(':', -1).toUInt()),
                          "Second", QString());
        EXPECT_FALSE(window->appData()->serverModel()->addServer(entry));
        return controller;
    }
};

} // namespace

// Controller A's positions shown; the link lost: no number, Go disabled;
// logged in to B: B's positions, and Go sends none of A's, nor what was
// typed for A.
TEST_F(StatusFieldsWindowTest, GoSendsNoneOfTheLastControllersPositions)
{
    ASSERT_NO_FATAL_FAILURE(startAndLogIn());
    ASSERT_NO_FATAL_FAILURE(commandPositions(123.4, 45.6));
    ASSERT_NO_FATAL_FAILURE(showDesignates());
    EXPECT_EQ(field("azimuth")->text(), QStringLiteral("123.400"));
    EXPECT_EQ(field("elevation")->text(), QStringLiteral("45.600"));
    ASSERT_NO_FATAL_FAILURE(type("elevation", QStringLiteral("50")));
    const std::unique_ptr<ControllerSim> b = second();
    ASSERT_NO_FATAL_FAILURE(holdAt(*b, 20, 30));

    sim->fake().stop();
    QPointer<ServerSelectionDialog> selection = waitForWindow<ServerSelectionDialog>({}, 15000);
    ASSERT_TRUE(selection);
    ASSERT_TRUE(field("azimuth") && go());
    EXPECT_FALSE(showsNumber(field("azimuth"))) << field("azimuth")->text().toStdString();
    EXPECT_FALSE(showsNumber(field("elevation"))) << field("elevation")->text().toStdString();
    EXPECT_FALSE(go()->isEnabled());
    EXPECT_EQ(go()->toolTip(), NoStatus);

    chooseSaved(selection, QString::fromStdString(b->address()));
    logIn(waitForWindow<LoginDialog>());
    ASSERT_TRUE(b->fake().waitForOpenStreams(path("Status", "GetStatus"), 1));
    const QSharedPointer<StatusModel> model = window->appData()->statusModel();
    ASSERT_TRUE(waitUntil([&] {
        return model->hasControllerStatus() && go() && go()->isEnabled() && field("azimuth")->isEnabled()
               && field("elevation")->isEnabled();
    }));
    EXPECT_EQ(field("azimuth")->text(), QStringLiteral("20.000"));
    EXPECT_EQ(field("elevation")->text(), QStringLiteral("30.000"));
    QTest::mouseClick(go(), Qt::LeftButton);
    const Moves sent = movesOf(b->fake());
    ASSERT_EQ(sent.size(), 4u); // the other client's two, then Go's
    EXPECT_EQ(Moves(sent.begin() + 2, sent.end()), (Moves{{Az, 20}, {El, 30}}));
    EXPECT_EQ(movesOf(sim->fake()).size(), 2u); // A's set-up only
}

// Change Server drops what was typed, also when the operator comes back to
// the same controller: the fields show its positions afresh.
TEST_F(StatusFieldsWindowTest, ChangeServerDropsWhatWasTyped)
{
    ASSERT_NO_FATAL_FAILURE(startAndLogIn());
    ASSERT_NO_FATAL_FAILURE(commandPositions(123.4, 45.6));
    ASSERT_NO_FATAL_FAILURE(showDesignates());
    ASSERT_NO_FATAL_FAILURE(type("azimuth", QStringLiteral("111")));
    ASSERT_EQ(field("azimuth")->text(), QStringLiteral("111.000"));

    QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("serverButton")), Qt::LeftButton);
    QPointer<ServerSelectionDialog> selection = waitForWindow<ServerSelectionDialog>({}, 15000);
    ASSERT_TRUE(selection);
    EXPECT_FALSE(showsNumber(field("azimuth")));
    chooseSaved(selection, address);
    logIn(waitForWindow<LoginDialog>());
    const QSharedPointer<StatusModel> model = window->appData()->statusModel();
    ASSERT_TRUE(waitUntil([&] { return model->hasControllerStatus() && go() && go()->isEnabled(); }));
    EXPECT_EQ(field("azimuth")->text(), QStringLiteral("123.400"));
    QTest::mouseClick(go(), Qt::LeftButton);
    const Moves sent = movesOf(sim->fake());
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(Moves(sent.begin() + 2, sent.end()), (Moves{{Az, 123.4}, {El, 45.6}}));
}
