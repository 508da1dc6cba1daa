#pragma once

#include <QObject>
#include <QScopedPointer>
#include <QSharedPointer>
#include <QString>

#include <functional>

namespace Veltrane {

namespace Common {
class ServiceManager;
}

class IClientService;
class ClientChannelPrivate;

// The client's one connection to a controller: TLS channel with the access
// token as call credentials, a 1000 ms connectivity poll turned into signals,
// and the services' stream subscriptions on its completion-queue thread.
class ClientChannel : public QObject
{
    Q_OBJECT
    Q_DECLARE_PRIVATE(ClientChannel)

public:
    explicit ClientChannel(QSharedPointer<Common::ServiceManager> serviceManager,
                           QObject *parent = nullptr);
    ~ClientChannel() override;

    bool isConnected() const;

signals:
    void onConnected();
    void onDisconnected();
    void onStreamsStarted();
    void onStreamsStopped();

public slots:
    // uri is "address:port".
    void connectToHost(QString uri);
    void disconnectFromHost();
    void startAsyncStreams();
    void stopAsyncStreams();
    void restartAsyncStreams();

private slots:
    void checkChannelStatus();

private:
    void forEachService(const std::function<void(IClientService *)> &function);
    void createCredentials();

    QScopedPointer<ClientChannelPrivate> d_ptr;
};

} // namespace Veltrane
