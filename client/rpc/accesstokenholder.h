#pragma once

#include "nv-auth.pb.h"

#include <mutex>

namespace Veltrane {
namespace Grpc {

// The logged-in user's access token, shared by the Auth client service, which
// writes it, and the call authenticator, which reads it on the transport's
// threads. A plain value behind a mutex: whoever holds the last reference to
// it, no Qt object dies with it.
class AccessTokenHolder
{
public:
    using AccessToken = Norvastile::Proto::Auth::AccessToken;

    AccessToken get() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_token;
    }

    // A new token (or none) ends a refusal of the one before.
    void set(const AccessToken &token)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_token = token;
        m_renewalRefused = false;
    }

    // The controller refused to renew the token: it is still sent until it
    // is cleared, but the log-in it stands for is over.
    void setRenewalRefused()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_renewalRefused = true;
    }

    // Whether the calls carry a log-in in force: a token held whose renewal
    // was not refused. Without a writer calls carry none and need none.
    bool inForce() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_writers == 0 || (!m_token.token().empty() && !m_renewalRefused);
    }

    // Whether an Auth client service keeps this token; without one, calls go
    // out without the token's metadata entry.
    bool hasWriter() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_writers > 0;
    }

    void addWriter()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_writers;
    }

    // The last writer gone, the token goes with it.
    void removeWriter()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_writers > 0 && --m_writers == 0) {
            m_token.Clear();
            m_renewalRefused = false;
        }
    }

private:
    mutable std::mutex m_mutex;
    AccessToken m_token;
    bool m_renewalRefused = false;
    int m_writers = 0;
};

} // namespace Grpc
} // namespace Veltrane
