/*
 * Builds the 128-byte beacon, parses its destination and sends the same datagram repeatedly from a
 * worker thread. start() connects a UDP socket and gives the thread its own copy of the encoded
 * bytes, so a change of content needs a new start(). A mutex guards the stop flag and the count,
 * and the condition variable lets stop() cut the pause between beacons short. The thread uses the
 * socket without the lock, which is why stop() joins it before closing the socket.
 */
#include "simbeacon.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Veltrane {
namespace Test {

namespace {

constexpr size_t NameOffset = 24;
constexpr size_t HardwareIdOffset = 88;
constexpr size_t TextField = 32;
constexpr size_t PortOffset = 120;
constexpr size_t PayloadOffset = 24;

void putWord(BeaconBytes &bytes, size_t offset, uint32_t value)
{
    // Most significant byte first: 128 is written as 0, 0, 0, 128.
    bytes[offset] = uint8_t(value >> 24);
    bytes[offset + 1] = uint8_t(value >> 16);
    bytes[offset + 2] = uint8_t(value >> 8);
    bytes[offset + 3] = uint8_t(value);
}

// At most 31 bytes, so the NUL always fits in the field.
void putText(BeaconBytes &bytes, size_t offset, const std::string &text)
{
    const size_t length = std::min(text.size(), TextField - 1);
    // Writes neither the NUL nor the padding; both come from the zero-filled array in
    // encodeBeacon().
    std::memcpy(bytes.data() + offset, text.data(), length);
}

} // namespace

BeaconBytes encodeBeacon(const BeaconContent &content)
{
    BeaconBytes bytes{};
    std::memcpy(bytes.data(), "NVBEACON", 8);
    putWord(bytes, 8, uint32_t(bytes.size()));
    // The length after the 24-byte header: 128 - 24 = 104.
    putWord(bytes, 12, uint32_t(bytes.size() - PayloadOffset));
    putText(bytes, NameOffset, content.name);
    putText(bytes, HardwareIdOffset, content.hardwareId);
    putWord(bytes, PortOffset, content.rpcPort);
    // Must come last, since the checksum covers the texts and the port written above.
    sealBeacon(bytes);
    return bytes;
}

void sealBeacon(BeaconBytes &bytes)
{
    // Cannot overflow: 104 bytes add up to at most 26520. The checksum word lies before the summed
    // range, so sealing twice gives the same result.
    uint32_t sum = 0;
    for (size_t i = PayloadOffset; i < bytes.size(); ++i)
        sum += bytes[i];
    putWord(bytes, 20, sum);
}

std::optional<BeaconTarget> parseBeaconTarget(const std::string &text)
{
    BeaconTarget target;
    // Without a colon the whole text is the port and the default host stays. ":5000" has an empty
    // host, which inet_pton refuses.
    std::string port = text;
    const std::string::size_type colon = text.rfind(':');
    if (colon != std::string::npos) {
        target.host = text.substr(0, colon);
        port = text.substr(colon + 1);
        in_addr v4{};
        if (target.host != "localhost" && inet_pton(AF_INET, target.host.c_str(), &v4) != 1)
            return std::nullopt;
    }
    // Five digits at most keep std::stoi within int; 99999 gets through here and is refused by the
    // range check.
    if (port.empty() || port.size() > 5
        || !std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); }))
        return std::nullopt;
    target.port = std::stoi(port);
    if (target.port < 1 || target.port > 65535)
        return std::nullopt;
    return target;
}

BeaconSender::~BeaconSender()
{
    stop();
}

bool BeaconSender::start(const BeaconTarget &target, const BeaconContent &content,
                         std::chrono::milliseconds interval, std::string *error)
{
    // A second start() replaces the first: assigning to a std::thread that is still joinable would
    // terminate the program.
    stop();
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo *found = nullptr;
    const std::string port = std::to_string(target.port);
    if (getaddrinfo(target.host.c_str(), port.c_str(), &hints, &found) != 0 || !found) {
        if (error)
            *error = "cannot resolve the beacon target " + target.host;
        return false;
    }
    m_socket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // connect() fixes the destination, so the thread only sends.
    const bool ready = m_socket >= 0 && connect(m_socket, found->ai_addr, found->ai_addrlen) == 0;
    freeaddrinfo(found);
    if (!ready) {
        if (error)
            *error = "cannot send beacons to " + target.host + ":" + port + ": " + std::strerror(errno);
        stop();
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The stop() above left the flag set, and run() would return at once if it were not
        // cleared before the thread begins.
        m_stopping = false;
        m_sent = 0;
    }
    m_thread = std::thread([this, bytes = encodeBeacon(content), interval] { run(bytes, interval); });
    return true;
}

void BeaconSender::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the mutex so that the thread either sees it before it waits or is already
        // waiting when the notification comes.
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    if (m_socket >= 0)
        close(m_socket);
    m_socket = -1;
}

int BeaconSender::sent() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sent;
}

void BeaconSender::run(BeaconBytes bytes, std::chrono::milliseconds interval)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stopping) {
        // Released during the send, so that sent() and stop() need not wait for the socket.
        lock.unlock();
        // A refused send (nobody listening yet on loopback) is not an error: try again next time.
        const bool ok = send(m_socket, bytes.data(), bytes.size(), 0) == ssize_t(bytes.size());
        lock.lock();
        if (ok)
            ++m_sent;
        // The predicate ends the wait early on stop() and keeps a spurious wakeup from sending a
        // beacon too soon.
        m_wake.wait_for(lock, interval, [this] { return m_stopping; });
    }
}

} // namespace Test
} // namespace Veltrane
