/*
 * Adds the token to the metadata of outgoing calls. gRPC asks for it per call, and the holder is
 * read each time, so a renewed token reaches the next call with the same credentials object.
 */
#include "rpc/clientauthenticator.h"

#include "rpc/accesstokenholder.h"

namespace Veltrane {

ClientAuthenticator::ClientAuthenticator(std::shared_ptr<const Grpc::AccessTokenHolder> token,
                                         QObject *parent)
    : QObject(parent), m_token(std::move(token))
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
    std::string method(methodName.data(), methodName.size());
    // Keeps what follows the last slash: "pkg.Auth/Login" becomes "Login", and a name without a
    // slash stays whole.
    const std::string::size_type slash = method.rfind('/');
    if (slash != std::string::npos)
        method.erase(0, slash + 1);
    if (method == "Login" || method == "RefreshAccessToken")
        return grpc::Status::OK;

    if (m_token && m_token->hasWriter()) {
        const std::string token = m_token->get().token();
        // A multimap would keep two entries under one key, so an existing one is overwritten.
        auto entry = metadata->find("accesstoken");
        if (entry != metadata->end())
            entry->second = token;
        else
            metadata->emplace("accesstoken", token);
    }
    return grpc::Status::OK;
}

} // namespace Veltrane
