#pragma once

#include <grpcpp/security/credentials.h>

#include <QMutex>
#include <QObject>
#include <QSharedPointer>
#include <QWeakPointer>

namespace Veltrane {

namespace Common {
class Service;
class ServiceManager;
} // namespace Common

// Call credentials plugin: puts the Auth client service's current access
// token into the metadata "accesstoken" of every call but "Login" and
// "RefreshAccessToken". Runs on the transport's own threads and never fails
// a call. Holds only weak references, so that it keeps nothing alive.
class ClientAuthenticator : public QObject, public grpc::MetadataCredentialsPlugin
{
    Q_OBJECT

public:
    explicit ClientAuthenticator(QSharedPointer<Common::ServiceManager> serviceManager,
                                 QObject *parent = nullptr);
    ~ClientAuthenticator() override;

    bool IsBlocking() const override;
    const char *GetType() const override;
    grpc::Status GetMetadata(grpc::string_ref serviceUrl, grpc::string_ref methodName,
                             const grpc::AuthContext &channelAuthContext,
                             std::multimap<grpc::string, grpc::string> *metadata) override;

private:
    QWeakPointer<Common::ServiceManager> m_serviceManager;
    QMutex m_mutex; // guards m_authService
    QWeakPointer<Common::Service> m_authService;
};

} // namespace Veltrane
