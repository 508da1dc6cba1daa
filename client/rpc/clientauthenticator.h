#pragma once

#include <grpcpp/security/credentials.h>

#include <QObject>

#include <memory>

namespace Veltrane {

namespace Grpc {
class AccessTokenHolder;
}

// Call credentials plugin: puts the current access token into the metadata
// "accesstoken" of every call but "Login" and "RefreshAccessToken". Runs on
// the transport's own threads and never fails a call. It reads the token from
// the holder that the Auth client service writes, and holds no reference to
// any service: whatever the transport's threads drop, no service dies there.
class ClientAuthenticator : public QObject, public grpc::MetadataCredentialsPlugin
{
    Q_OBJECT

public:
    explicit ClientAuthenticator(std::shared_ptr<const Grpc::AccessTokenHolder> token,
                                 QObject *parent = nullptr);
    ~ClientAuthenticator() override;

    bool IsBlocking() const override;
    const char *GetType() const override;
    grpc::Status GetMetadata(grpc::string_ref serviceUrl, grpc::string_ref methodName,
                             const grpc::AuthContext &channelAuthContext,
                             std::multimap<grpc::string, grpc::string> *metadata) override;

private:
    const std::shared_ptr<const Grpc::AccessTokenHolder> m_token;
};

} // namespace Veltrane
