#pragma once

// Shared helpers of the window, view and panel tests: fixtures against the
// simulated controller over TLS with a private settings store, and finders.

#include "controllersim.h"
#include "nv-status.pb.h"
#include "support/clienttest.h"
#include "support/settingssandbox.h"
#include "support/windows.h"

#include "state/appdata.h"
#include "state/beacon.h"
#include "state/servermodel.h"
#include "widgets/errordialog.h"
#include "widgets/iconfont.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QHostAddress>
#include <QLabel>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace Veltrane {
namespace Test {

// The one button under root that shows text; fails the test when there is
// not exactly one.
inline QAbstractButton *buttonWithText(const QWidget *root, const QString &text)
{
    QAbstractButton *found = nullptr;
    int count = 0;
    for (QAbstractButton *button : root->findChildren<QAbstractButton *>()) {
        if (button->text() == text) {
            found = button;
            ++count;
        }
    }
    EXPECT_EQ(count, 1) << "buttons showing " << text.toStdString();
    return found;
}

// The one child of type T under root; fails the test when there is not
// exactly one.
template <class T>
T *onlyChild(const QObject *root)
{
    const QList<T *> children = root->findChildren<T *>();
    EXPECT_EQ(children.size(), 1);
    return children.value(0);
}

// A status of a healthy controller, or of one with a fault (the run switch
// off).
inline Norvastile::Proto::Status::Status statusWithFault(bool fault, int64_t time = 0)
{
    Norvastile::Proto::Status::Status status;
    status.set_time(time);
    status.set_safetycontrollerokay(true);
    status.set_feedcontrollerokay(true);
    status.set_servoboxclosed(true);
    status.set_externalinterlocks(true);
    status.set_shortingpluginstalled(true);
    status.set_runswitch(!fault);
    status.set_systemokay(true);
    status.set_ethercatenabled(true);
    for (int i = 0; i < 2; ++i)
        status.add_axis()->set_servookay(true);
    return status;
}

// While it lives, answers each error window a press brings (the reads or
// writes it needed were refused) and keeps its message; with questions, it
// answers a question a press asks No (or Cancel) too.
class ErrorAnswerer
{
public:
    explicit ErrorAnswerer(bool questions = false)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this, questions] {
            if (auto *error = visibleWindow<ErrorDialog>()) {
                m_messages << error->findChild<QLabel *>(QStringLiteral("message"))->text();
                error->reject();
            } else if (auto *question = questions ? visibleWindow<QMessageBox>() : nullptr) {
                m_messages << question->text();
                question->reject();
            }
        });
        m_timer.start(50);
    }

    const QStringList &messages() const { return m_messages; }

private:
    QTimer m_timer;
    QStringList m_messages;
};

// A client's application data (server model, channel) in a private settings
// store, with helpers to save servers and hear controllers.
class ServerListTest : public ::testing::Test
{
protected:
    ServerListTest() { IconFont::registerFonts(); }

    ServerEntry save(const QString &name, const QString &address, quint16 port)
    {
        ServerEntry entry(QString(), address, port, name, QString());
        EXPECT_FALSE(appData->serverModel()->addServer(entry)) << address.toStdString();
        return entry;
    }

    Beacon hear(const QString &name, const QString &address, quint16 port)
    {
        const Beacon beacon(QDateTime::currentDateTime(), QHostAddress(address), port, name,
                            QStringLiteral("SIM-%1").arg(port));
        appData->serverModel()->onBeaconReceived(beacon);
        return beacon;
    }

    SettingsSandbox settings;
    CaDirectory caDirectory;
    QSharedPointer<AppData> appData = QSharedPointer<AppData>::create();
};

// Runs the application's event loop with script driving it from inside;
// the loop's exit code, 3 when the script failed, 4 when the loop did not end.
inline int runEventLoop(std::function<void()> script, int timeoutMs = 60000)
{
    QTimer::singleShot(0, [script] {
        script();
        if (::testing::Test::HasFatalFailure())
            QCoreApplication::exit(3);
    });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(4); });
    watchdog.start(timeoutMs);
    return QCoreApplication::exec();
}

class UiTest : public ::testing::Test
{
public:
    static constexpr char User[] = "operator";
    static constexpr char Password[] = "pa55:word";
    // A second account of the simulated controller, with role view.
    static constexpr char Viewer[] = "viewer";
    static constexpr char ViewerPassword[] = "l00k:only";

    static std::string path(const char *service, const char *method)
    {
        return ClientTest::path(service, method);
    }

    // The simulated controller's accounts and pace.
    static ControllerSimOptions simOptions()
    {
        ControllerSimOptions options;
        options.username = User;
        options.password = Password;
        options.moreUsers = {{Viewer, ViewerPassword, Norvastile::Proto::Auth::USER_ROLE_VIEW}};
        options.channels = 2;
        options.rateHz = 10;
        return options;
    }

protected:
    explicit UiTest(const ControllerSimOptions &options = simOptions())
    {
        IconFont::registerFonts(); // and the resources
        sim = std::make_unique<ControllerSim>(options);
        EXPECT_TRUE(sim->start());
        address = QString::fromStdString(sim->address());
    }

    ~UiTest() override
    {
        // Windows left open by a failed test go before the controller.
        deleteAllWindows();
        qApp->setStyleSheet(QString());
        sim.reset();
    }

    SettingsSandbox settings;
    CaDirectory caDirectory;
    std::unique_ptr<ControllerSim> sim;
    QString address;
};

} // namespace Test
} // namespace Veltrane
