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

    void set(const AccessToken &token)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_token = token;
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
        if (m_writers > 0 && --m_writers == 0)
            m_token.Clear();
    }

private:
    mutable std::mutex m_mutex;
    AccessToken m_token;
    int m_writers = 0;
};

} // namespace Grpc
} // namespace Veltrane
