#pragma once

// The controller's beacon: a 128-byte UDP datagram announcing its name,
// hardware id and RPC port, sent about once a second. The test side's own
// encoder, written from the datagram layout, so that tests check the client's
// parser against it.
//
// Plain C++17, no Qt.

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace Veltrane {
namespace Test {

struct BeaconContent
{
    std::string name;       // at most 31 bytes are sent
    std::string hardwareId; // at most 31 bytes are sent
    uint16_t rpcPort = 0;
};

using BeaconBytes = std::array<uint8_t, 128>;

// The datagram for content, lengths and checksum filled in.
BeaconBytes encodeBeacon(const BeaconContent &content);

// Recomputes the checksum word (offset 20) from bytes 24 to 127.
void sealBeacon(BeaconBytes &bytes);

struct BeaconTarget
{
    std::string host = "127.0.0.1"; // an IPv4 address or "localhost"
    int port = 0;
};

// "[HOST:]PORT" (HOST an IPv4 address or "localhost", 127.0.0.1 when left
// out; PORT 1 to 65535). Nothing for a malformed text.
std::optional<BeaconTarget> parseBeaconTarget(const std::string &text);

// Sends one beacon to a target at a steady pace on a thread of its own.
class BeaconSender
{
public:
    BeaconSender() = default;
    ~BeaconSender();

    BeaconSender(const BeaconSender &) = delete;
    BeaconSender &operator=(const BeaconSender &) = delete;

    // False, with a reason in *error, when the target cannot be reached.
    bool start(const BeaconTarget &target, const BeaconContent &content, std::chrono::milliseconds interval,
               std::string *error);
    void stop();

    // Beacons sent since start.
    int sent() const;

private:
    void run(BeaconBytes bytes, std::chrono::milliseconds interval);

    int m_socket = -1;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    int m_sent = 0;
};

} // namespace Test
} // namespace Veltrane
