#include "rpc/clientauthenticator.h"

#include "rpc/authclientservice.h"
#include "service/servicemanager.h"

#include <QMutexLocker>

namespace Veltrane {

ClientAuthenticator::ClientAuthenticator(QSharedPointer<Common::ServiceManager> serviceManager,
                                         QObject *parent)
    : QObject(parent), m_serviceManager(serviceManager)
{
}

ClientAuthenticator::~ClientAuthenticator() = default;

bool ClientAuthenticator::IsBlocking() const
{
    return true;
}

const char *ClientAuthenticator::GetType() const
{
    return "";
}

grpc::Status ClientAuthenticator::GetMetadata(grpc::string_ref, grpc::string_ref methodName,
                                              const grpc::AuthContext &,
                                              std::multimap<grpc::string, grpc::string> *metadata)
{
    QSharedPointer<Common::Service> service;
    {
        QMutexLocker lock(&m_mutex);
        service = m_authService.toStrongRef();
        if (!service) {
            if (const auto manager = m_serviceManager.toStrongRef()) {
                service = manager->getService(AuthClientService::serviceId()).toStrongRef();
                m_authService = service;
            }
        }
    }

    std::string method(methodName.data(), methodName.size());
    const std::string::size_type slash = method.rfind('/');
    if (slash != std::string::npos)
        method.erase(0, slash + 1);
    if (method == "Login" || method == "RefreshAccessToken")
        return grpc::Status::OK;

    const auto auth = qSharedPointerDynamicCast<AuthClientService>(service);
    if (auth) {
        const std::string token = auth->accessToken().token();
        auto entry = metadata->find("accesstoken");
        if (entry != metadata->end())
            entry->second = token;
        else
            metadata->emplace("accesstoken", token);
    }
    return grpc::Status::OK;
}

} // namespace Veltrane
