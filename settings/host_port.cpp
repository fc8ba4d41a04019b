/*
 * Splits text into a host and a port: a bracketed IPv6 address with an optional ":port", a host
 * with exactly one colon and its port, or else the whole text as the host with the default port.
 * ParsePort and IsHostName then check each part, and either one refusing leaves no result.
 */
#include "settings/host_port.h"

#include <algorithm>

namespace kestrin {
namespace {

std::optional<std::uint16_t> ParsePort(std::string_view digits) {
    // Five digits at most keep the sum from overflowing; "65536" passes the loop and is refused
    // after it.
    if (digits.empty() || digits.size() > 5) return std::nullopt;
    unsigned port = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        port = port * 10 + static_cast<unsigned>(c - '0');
    }
    if (port == 0 || port > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(port);
}

bool IsHostName(std::string_view host) {
    return !host.empty() && std::none_of(host.begin(), host.end(), [](char c) {
        // Blanks, control characters, DEL and brackets are refused.
        return static_cast<unsigned char>(c) <= ' ' || c == 0x7F || c == '[' || c == ']';
    });
}

}  // namespace

std::optional<HostPort> ParseHostPort(std::string_view text, std::uint16_t defaultPort) {
    std::string_view host = text;
    std::optional<std::uint16_t> port = defaultPort;
    if (text.starts_with('[')) {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = text.substr(1, close - 1);
        const std::string_view rest = text.substr(close + 1);
        // Text after the bracket must be ":port"; "[::1]x" gives no port and so no result.
        if (!rest.empty()) port = rest.starts_with(':') ? ParsePort(rest.substr(1)) : std::nullopt;
    } else if (const std::size_t colon = text.find(':');
               colon != std::string_view::npos && colon == text.rfind(':')) {
        // One colon parts host and port; more than one are an IPv6 address without a port.
        host = text.substr(0, colon);
        // "host:" gives an empty port and no result, not the default port.
        port = ParsePort(text.substr(colon + 1));
    }
    // "::1" has its first colon at 0 and its last at 1, so it is kept whole as the host with the
    // default port.
    if (!port || !IsHostName(host)) return std::nullopt;
    return HostPort{std::string(host), *port};
}

}  // namespace kestrin
