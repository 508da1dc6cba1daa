#pragma once

#include "controllersim.h"
#include "support/clienttest.h"

#include "rpc/authclientservice.h"
#include "rpc/clientchannel.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace Veltrane {
namespace Test {

// Connects the client to a controller, logs in and restarts the streams,
// as the main window does.
inline bool logInTo(AppData &appData, AuthClientService &auth, const ControllerSim &controller,
                    const std::string &username, const std::string &password)
{
    appData.channel()->connectToHost(QString::fromStdString(controller.address()));
    if (!waitUntil([&appData] { return appData.channel()->isConnected(); }))
        return false;
    if (auth.login(QString::fromStdString(username), QString::fromStdString(password))
        || auth.refreshAccessToken())
        return false;
    appData.channel()->restartAsyncStreams();
    return true;
}

// The real client (AppData with the Auth client service) against a
// simulated controller that runs in this process, on 127.0.0.1 over TLS.
class SimClientTest : public ::testing::Test
{
protected:
    // The simulation runs with options; what it logs is kept for simLog().
    explicit SimClientTest(ControllerSimOptions options)
        : m_username(options.username), m_password(options.password)
    {
        options.log = [this](const std::string &line) {
            QMutexLocker lock(&m_logMutex);
            m_log << QString::fromStdString(line);
        };
        sim = std::make_unique<ControllerSim>(options);
        EXPECT_TRUE(sim->start());
        appData = QSharedPointer<AppData>::create();
        auth = add<AuthClientService>();
    }

    ~SimClientTest() override
    {
        // As the program ends (see AppData::shutdown).
        if (appData)
            appData->shutdown();
        auth.reset();
        appData.reset();
        sim.reset();
    }

    template <class T>
    QSharedPointer<T> add()
    {
        auto service = QSharedPointer<T>::create(appData);
        appData->serviceManager().toStrongRef()->registerService(service);
        return service;
    }

    // Connects, logs in and restarts the streams, as the main window does;
    // to another controller than the one connected: Change Server.
    bool logIn() { return logIn(*sim); }
    bool logIn(ControllerSim &controller) { return logInTo(*appData, *auth, controller, m_username, m_password); }

    QStringList simLog() const
    {
        QMutexLocker lock(&m_logMutex);
        return m_log;
    }

    SettingsSandbox settings;
    CaDirectory caDirectory;
    std::unique_ptr<ControllerSim> sim;
    QSharedPointer<AppData> appData;
    QSharedPointer<AuthClientService> auth;

private:
    const std::string m_username;
    const std::string m_password;
    mutable QMutex m_logMutex;
    QStringList m_log;
};

} // namespace Test
} // namespace Veltrane
