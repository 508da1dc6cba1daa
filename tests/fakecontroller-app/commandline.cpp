/*
 * Turns the texts of command-line options into typed values: users, scripted refusals, UTC times
 * and listen addresses, with two helpers that name a role and recognise a loopback host. The
 * parsers share no state and answer nullopt for input they do not accept, which leaves the
 * reporting to the caller. The length of a number is checked before std::stoi sees it, because
 * stoi throws on an empty or overlong text.
 */
#include "controllersim.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace Veltrane {
namespace Test {

namespace Auth = Norvastile::Proto::Auth;

namespace {

std::string upper(std::string text)
{
    // toupper is undefined for negative values, so each character goes through unsigned char
    // first.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

bool allDigits(const std::string &text)
{
    // Five digits at most keep the value, 99999 at the largest, well inside an int for the
    // caller's std::stoi.
    return !text.empty() && text.size() <= 5
        && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

} // namespace

std::optional<UserSpec> parseUser(const std::string &text)
{
    // Splitting at the first and the last colon lets the password hold colons itself:
    // "bob:a:b:view" gives the name "bob", the password "a:b" and the role VIEW.
    const std::string::size_type first = text.find(':');
    const std::string::size_type last = text.rfind(':');
    if (first == std::string::npos || first == last || first == 0)
        return std::nullopt;

    UserSpec user;
    user.name = text.substr(0, first);
    user.password = text.substr(first + 1, last - first - 1);
    const std::string role = upper(text.substr(last + 1));
    if (role == "VIEW")
        user.role = Auth::USER_ROLE_VIEW;
    else if (role == "OPERATE")
        user.role = Auth::USER_ROLE_OPERATE;
    else if (role == "ADMIN")
        user.role = Auth::USER_ROLE_ADMIN;
    else if (role == "FACTORY")
        user.role = Auth::USER_ROLE_FACTORY;
    else
        return std::nullopt;
    if (user.password.empty())
        return std::nullopt;
    return user;
}

std::optional<ControllerSimOptions::Refusal> parseRefusal(const std::string &text)
{
    const std::string::size_type colon = text.find(':');
    // Without a colon the length is npos, so the whole text is the code and the refusal keeps its
    // default text.
    const std::string code = text.substr(0, colon);
    if (code.empty() || code.size() > 2
        || !std::all_of(code.begin(), code.end(), [](unsigned char c) { return std::isdigit(c); }))
        return std::nullopt;
    const int number = std::stoi(code);
    if (number < ErrorUnknown || number > ErrorFaultActive)
        return std::nullopt;
    ControllerSimOptions::Refusal refusal;
    refusal.code = static_cast<StatusCode>(number);
    if (colon != std::string::npos)
        refusal.text = text.substr(colon + 1);
    return refusal;
}

std::string roleName(Auth::UserRole role)
{
    switch (role) {
    case Auth::USER_ROLE_VIEW:
        return "VIEW";
    case Auth::USER_ROLE_OPERATE:
        return "OPERATE";
    case Auth::USER_ROLE_ADMIN:
        return "ADMIN";
    case Auth::USER_ROLE_FACTORY:
        return "FACTORY";
    default:
        return "INVALID";
    }
}

std::optional<int64_t> parseUtcTime(const std::string &text)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, consumed = 0;
    double second = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%lf%n", &year, &month, &day, &hour, &minute, &second,
                    &consumed)
        != 6)
        return std::nullopt;
    // %n is not counted in sscanf's result, hence six fields above; consumed tells where the
    // seconds ended, and nothing but "Z" may follow.
    const std::string rest = text.substr(static_cast<size_t>(consumed));
    if (!(rest.empty() || rest == "Z") || year < 1970 || month < 1 || month > 12 || day < 1 || day > 31
        || hour > 23 || minute > 59 || !(second >= 0 && second < 60))
        return std::nullopt;
    std::tm utc{};
    utc.tm_year = year - 1900;
    utc.tm_mon = month - 1;
    utc.tm_mday = day;
    utc.tm_hour = hour;
    utc.tm_min = minute;
    // timegm normalises its argument in place: 31 February comes back as a day in March, so the
    // day no longer matches.
    const time_t seconds = timegm(&utc);
    if (utc.tm_mday != day) // 31 February and the like
        return std::nullopt;
    return int64_t(seconds) * 1000 + static_cast<int64_t>(std::llround(second * 1000));
}

std::optional<ListenAddress> parseListenAddress(const std::string &text)
{
    // The last colon separates the port, so "[::1]:8080" splits into "[::1]" and "8080".
    const std::string::size_type colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0)
        return std::nullopt;

    ListenAddress address;
    address.host = text.substr(0, colon);
    const std::string port = text.substr(colon + 1);
    if (!allDigits(port) || std::stoi(port) > 65535)
        return std::nullopt;
    address.port = std::stoi(port);

    if (address.host.front() == '[') {
        // "[v6]": a literal IPv6 address, kept in brackets as gRPC takes it.
        unsigned char bytes[16];
        // For a lone "[" the length wraps round and substr yields an empty string; the test of the
        // last character then refuses it.
        const std::string inner = address.host.substr(1, address.host.size() - 2);
        if (address.host.back() != ']' || inet_pton(AF_INET6, inner.c_str(), bytes) != 1)
            return std::nullopt;
    } else if (address.host.find_first_of(":[] \t/") != std::string::npos) {
        return std::nullopt; // an IPv6 address needs its brackets
    }
    return address;
}

bool isLoopback(const std::string &host)
{
    if (host == "localhost" || host == "[::1]")
        return true;
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) != 1)
        return false;
    return (ntohl(v4.s_addr) >> 24) == 127;
}

} // namespace Test
} // namespace Veltrane
