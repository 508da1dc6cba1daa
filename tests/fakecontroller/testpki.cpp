/*
 * Builds a self-signed CA and a server certificate beneath it with OpenSSL, and keeps the results
 * as PEM strings. The helpers run in a chain: a key is generated, newCert fills in and signs a
 * certificate for it, and certPem and keyPem turn both into text. The OpenSSL objects live only
 * inside a constructor, so a later signature by the same CA starts by parsing the stored PEM
 * again. A failed OpenSSL step ends the process through check, so callers get no error to handle.
 */
#include "testpki.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <utility>

namespace Veltrane {
namespace Test {

namespace {

// One deleter for several OpenSSL types: overload resolution on the pointer type picks the
// matching free function.
struct Free
{
    void operator()(EVP_PKEY *p) const { EVP_PKEY_free(p); }
    void operator()(X509 *p) const { X509_free(p); }
    void operator()(BIO *p) const { BIO_free(p); }
    void operator()(BIGNUM *p) const { BN_free(p); }
    void operator()(X509_EXTENSION *p) const { X509_EXTENSION_free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Free>;
using Cert = std::unique_ptr<X509, Free>;

// A test kit cannot go on without its certificates: fail loudly.
void check(bool ok, const char *what)
{
    if (ok)
        return;
    std::fprintf(stderr, "TestPki: %s failed\n", what);
    ERR_print_errors_fp(stderr);
    std::abort();
}

Key newKey()
{
    Key key(EVP_EC_gen("P-256"));
    check(key != nullptr, "EC key generation");
    return key;
}

void addExtension(X509 *cert, X509 *issuer, int nid, const char *value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The extension code reads keys and identifiers from these two certificates, so the subject's
    // public key must be set before this is called.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    std::unique_ptr<X509_EXTENSION, Free> ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
    check(ext != nullptr, value);
    // X509_add_ext stores a copy, so ext still frees its own object. The -1 appends.
    check(X509_add_ext(cert, ext.get(), -1) == 1, "X509_add_ext");
}

// The server certificate's names: 127.0.0.1, localhost and hosts.
std::string subjectAltNames(const std::vector<std::string> &hosts)
{
    std::string names = "IP:127.0.0.1,DNS:localhost";
    for (std::string host : hosts) {
        if (host.size() > 2 && host.front() == '[' && host.back() == ']')
            host = host.substr(1, host.size() - 2);
        // The first two names are already in the list. A comma separates entries in OpenSSL's
        // syntax, so a host holding one would be read as several.
        if (host.empty() || host == "127.0.0.1" || host == "localhost"
            || host.find_first_of(",\n") != std::string::npos)
            continue;
        // Sized for an IPv6 address, the larger of the two. Only the success of the parse matters.
        unsigned char address[16];
        const bool isIp = inet_pton(AF_INET, host.c_str(), address) == 1
            || inet_pton(AF_INET6, host.c_str(), address) == 1;
        names += (isIp ? ",IP:" : ",DNS:") + host;
    }
    return names;
}

// A certificate for subjectKey named commonName. With no issuer it signs itself.
Cert newCert(EVP_PKEY *subjectKey, const char *commonName, X509 *issuer, EVP_PKEY *issuerKey,
             const std::string &altNames = {})
{
    Cert cert(X509_new());
    check(cert != nullptr, "X509_new");
    // The field counts from zero: 2 means X.509 v3, which extensions require.
    check(X509_set_version(cert.get(), 2) == 1, "X509_set_version");

    std::unique_ptr<BIGNUM, Free> serial(BN_new());
    // At most 63 bits keeps the serial positive and within eight bytes.
    check(serial && BN_rand(serial.get(), 63, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1, "BN_rand");
    check(BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get())) != nullptr, "serial");

    // Valid from an hour ago (clock skew) for a week (long test runs).
    check(X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600) != nullptr, "notBefore");
    check(X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7L * 24 * 3600) != nullptr, "notAfter");
    check(X509_set_pubkey(cert.get(), subjectKey) == 1, "X509_set_pubkey");

    // This points into the certificate, so the entries change it directly and name must not be
    // freed.
    X509_NAME *name = X509_get_subject_name(cert.get());
    check(X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                                     reinterpret_cast<const unsigned char *>("Veltrane Test"), -1, -1, 0) == 1,
          "subject O");
    check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                     reinterpret_cast<const unsigned char *>(commonName), -1, -1, 0) == 1,
          "subject CN");

    // The missing issuer decides the extensions and the signing key too; issuerKey is then
    // ignored.
    const bool isCa = issuer == nullptr;
    X509 *signer = isCa ? cert.get() : issuer;
    check(X509_set_issuer_name(cert.get(), X509_get_subject_name(signer)) == 1, "issuer");

    // The authority identifier is copied from the signer's subject identifier. A CA is its own
    // signer, so its subject identifier has to be added first.
    addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    addExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
    if (isCa) {
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature,keyAgreement");
        addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
        addExtension(cert.get(), signer, NID_subject_alt_name, altNames.c_str());
    }

    // Signing comes last because the signature covers every field set above. Success returns the
    // signature's length, hence the test for more than zero.
    check(X509_sign(cert.get(), isCa ? subjectKey : issuerKey, EVP_sha256()) > 0, "X509_sign");
    return cert;
}

std::string bioText(BIO *bio)
{
    char *data = nullptr;
    // data points into the BIO's own buffer and has no terminator, so the text is copied by size
    // before the BIO is freed.
    const long size = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<size_t>(size));
}

std::string certPem(X509 *cert)
{
    std::unique_ptr<BIO, Free> bio(BIO_new(BIO_s_mem()));
    check(bio && PEM_write_bio_X509(bio.get(), cert) == 1, "PEM_write_bio_X509");
    return bioText(bio.get());
}

std::string keyPem(EVP_PKEY *key)
{
    std::unique_ptr<BIO, Free> bio(BIO_new(BIO_s_mem()));
    // The null cipher and passphrase arguments write the key unencrypted.
    check(bio && PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
          "PEM_write_bio_PrivateKey");
    return bioText(bio.get());
}

} // namespace

TestPki::TestPki(const std::string &name, const std::vector<std::string> &hosts)
{
    const Key caKey = newKey();
    const Cert ca = newCert(caKey.get(), (name + " CA").c_str(), nullptr, nullptr);
    const Key serverKey = newKey();
    const Cert server =
        newCert(serverKey.get(), "localhost", ca.get(), caKey.get(), subjectAltNames(hosts));

    m_caCertPem = certPem(ca.get());
    m_serverCertPem = certPem(server.get());
    m_serverKeyPem = keyPem(serverKey.get());
    // Kept so that the constructor below can sign another server certificate with this CA.
    m_caKeyPem = keyPem(caKey.get());
}

// The int is unused; it only sets this constructor apart from the copy constructor.
TestPki::TestPki(const TestPki &ca, int) : m_caCertPem(ca.m_caCertPem), m_caKeyPem(ca.m_caKeyPem)
{
    // The BIO reads the member's bytes in place, so the string must stay unchanged while it is in
    // use.
    std::unique_ptr<BIO, Free> certBio(BIO_new_mem_buf(m_caCertPem.data(), int(m_caCertPem.size())));
    std::unique_ptr<BIO, Free> keyBio(BIO_new_mem_buf(m_caKeyPem.data(), int(m_caKeyPem.size())));
    check(certBio && keyBio, "BIO_new_mem_buf");
    const Cert caCert(PEM_read_bio_X509(certBio.get(), nullptr, nullptr, nullptr));
    const Key caKey(PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr));
    check(caCert && caKey, "reading the CA");
    const Key serverKey = newKey();
    const Cert server = newCert(serverKey.get(), "localhost", caCert.get(), caKey.get(), subjectAltNames({}));
    m_serverCertPem = certPem(server.get());
    m_serverKeyPem = keyPem(serverKey.get());
}

// The texts are stored without being parsed.
TestPki::TestPki(std::string caCertPem, std::string serverCertPem, std::string serverKeyPem)
    : m_caCertPem(std::move(caCertPem)), m_serverCertPem(std::move(serverCertPem)),
      m_serverKeyPem(std::move(serverKeyPem))
{
}

const TestPki &TestPki::trusted()
{
    static const TestPki pki("Veltrane Test", {});
    return pki;
}

const TestPki &TestPki::trustedSecond()
{
    // Calling trusted() here builds the CA first if no one has asked for it yet.
    static const TestPki pki(trusted(), 0);
    return pki;
}

const TestPki &TestPki::other()
{
    static const TestPki pki("Unrelated Test", {});
    return pki;
}

TestPki TestPki::generate(const std::string &name, const std::vector<std::string> &hosts)
{
    // Each call makes new keys, even for the same name and hosts.
    return TestPki(name, hosts);
}

bool TestPki::writeCaCert(const std::string &path) const
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << m_caCertPem;
    // Closing flushes the buffer, so a late write error shows in fail(), as does a failed open.
    file.close();
    return !file.fail();
}

} // namespace Test
} // namespace Veltrane
