#pragma once

#include <string>
#include <vector>

namespace Veltrane {
namespace Test {

// A throw-away certificate authority and a server certificate it signed, made
// in memory at first use (EC P-256, SHA-256). The server certificate names
// IP:127.0.0.1 and DNS:localhost. Nothing is read from or kept on disk.
//
//   TestPki::trusted()  the CA that tests hand to the client ("ca.crt")
//   TestPki::other()    an unrelated CA with its own server certificate, for
//                       "a certificate the CA did not sign"
//   TestPki::trustedSecond()  the trusted CA with a second server certificate
//                       and key: another controller the client trusts
//
// Both are built once per process and are safe to use from any thread.
class TestPki
{
public:
    static const TestPki &trusted();
    static const TestPki &other();
    static const TestPki &trustedSecond();

    // For the runnable fake controller: a fresh CA and server certificate
    // that also names each of hosts (IP addresses, "[v6]" or DNS names) ...
    static TestPki generate(const std::string &name, const std::vector<std::string> &hosts);
    // ... or certificates read from files (caCertPem may be empty).
    TestPki(std::string caCertPem, std::string serverCertPem, std::string serverKeyPem);

    const std::string &caCertPem() const { return m_caCertPem; }
    const std::string &serverCertPem() const { return m_serverCertPem; }
    const std::string &serverKeyPem() const { return m_serverKeyPem; }

    // Writes the CA certificate (PEM) to path, replacing the file.
    bool writeCaCert(const std::string &path) const;

private:
    TestPki(const std::string &name, const std::vector<std::string> &hosts);
    // A server certificate and key of its own, signed by ca's CA.
    explicit TestPki(const TestPki &ca, int);

    std::string m_caCertPem;
    std::string m_serverCertPem;
    std::string m_serverKeyPem;
    std::string m_caKeyPem; // empty when read from files
};

} // namespace Test
} // namespace Veltrane
