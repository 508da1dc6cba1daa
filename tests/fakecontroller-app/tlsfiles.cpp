/*
 * Stores a test PKI as three PEM files in one directory and loads it back. writeTlsFiles() creates
 * the directory and writes the CA certificate, the server certificate and the server key in that
 * order; readTlsFiles() builds a TestPki from them after checking that the server key belongs to
 * the server certificate. Failures come back as false or nullopt, with a text in the caller's
 * error string if one was given.
 */
#include "controllersim.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Veltrane {
namespace Test {

const char *const CaCertFile = "ca.crt";
const char *const ServerCertFile = "server.crt";
const char *const ServerKeyFile = "server.key";

namespace {

std::string join(const std::string &dir, const char *file)
{
    return (std::filesystem::path(dir) / file).string();
}

// Replaces path with text; the file gets mode (also when it existed).
bool writeFile(const std::string &path, const std::string &text, mode_t mode, std::string *error)
{
    // The mode given to open() counts just for a new file and is cut by the umask, so fchmod()
    // sets it again before the first byte is written. With O_NOFOLLOW a symlink at path makes the
    // open fail instead of being written through.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode);
    bool ok = fd >= 0 && ::fchmod(fd, mode) == 0;
    size_t done = 0;
    while (ok && done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        // An interrupted write is repeated with the same range, as done has not moved and ok is
        // still true.
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            done += static_cast<size_t>(n);
    }
    const int savedErrno = errno;
    if (fd >= 0 && ::close(fd) != 0)
        ok = false;
    if (!ok && error)
        *error = "cannot write " + path + ": " + std::strerror(savedErrno);
    return ok;
}

std::optional<std::string> readFile(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::ostringstream text;
    // An empty file gives an empty string; nullopt is for a file that could not be opened.
    text << file.rdbuf();
    return text.str();
}

struct BioFree
{
    void operator()(BIO *p) const { BIO_free(p); }
    void operator()(X509 *p) const { X509_free(p); }
    void operator()(EVP_PKEY *p) const { EVP_PKEY_free(p); }
};

// The certificate parses, the key parses, and the key is the certificate's.
bool keyMatches(const std::string &certPem, const std::string &keyPem, std::string *error)
{
    // The BIO reads straight from certPem without copying it, so the string has to outlive the
    // BIO. error must not be null in this function; readTlsFiles() sees to that.
    std::unique_ptr<BIO, BioFree> certBio(BIO_new_mem_buf(certPem.data(), static_cast<int>(certPem.size())));
    std::unique_ptr<X509, BioFree> cert(PEM_read_bio_X509(certBio.get(), nullptr, nullptr, nullptr));
    if (!cert) {
        *error = std::string(ServerCertFile) + " holds no PEM certificate";
        return false;
    }
    std::unique_ptr<BIO, BioFree> keyBio(BIO_new_mem_buf(keyPem.data(), static_cast<int>(keyPem.size())));
    std::unique_ptr<EVP_PKEY, BioFree> key(PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr));
    if (!key) {
        *error = std::string(ServerKeyFile) + " holds no unencrypted PEM private key";
        return false;
    }
    if (X509_check_private_key(cert.get(), key.get()) != 1) {
        *error = std::string(ServerKeyFile) + " is not the key of " + ServerCertFile;
        return false;
    }
    return true;
}

} // namespace

bool writeTlsFiles(const std::string &dir, const TestPki &pki, std::string *error)
{
    std::error_code code;
    std::filesystem::create_directories(dir, code);
    // The code is tested and not the return value, which is also false for a directory that
    // already exists.
    if (code) {
        if (error)
            *error = "cannot create " + dir + ": " + code.message();
        return false;
    }
    // Stops at the first failure and leaves the files written before it in place.
    return writeFile(join(dir, CaCertFile), pki.caCertPem(), 0644, error)
        && writeFile(join(dir, ServerCertFile), pki.serverCertPem(), 0644, error)
        && writeFile(join(dir, ServerKeyFile), pki.serverKeyPem(), 0600, error);
}

std::optional<TestPki> readTlsFiles(const std::string &dir, std::string *error)
{
    std::string ignored;
    if (!error)
        error = &ignored;
    const std::optional<std::string> cert = readFile(join(dir, ServerCertFile));
    const std::optional<std::string> key = readFile(join(dir, ServerKeyFile));
    if (!cert || !key) {
        *error = "cannot read " + join(dir, !cert ? ServerCertFile : ServerKeyFile);
        return std::nullopt;
    }
    if (!keyMatches(*cert, *key, error))
        return std::nullopt;
    // ca.crt may be missing: the TestPki then gets an empty CA certificate, while the server pair
    // is required.
    return TestPki(readFile(join(dir, CaCertFile)).value_or(std::string()), *cert, *key);
}

} // namespace Test
} // namespace Veltrane
