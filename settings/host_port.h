#pragma once
// "host:port" as conf.ini's FLDIGI key and the input box's menu name an fldigi to follow. Plain
// C++, so the reading can be tested and fuzzed on its own.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrin {

// fldigi's own default for its XML-RPC interface.
inline constexpr std::uint16_t FldigiDefaultPort = 7362;

struct HostPort {
    std::string host;
    std::uint16_t port = 0;

    bool operator==(const HostPort&) const = default;
};

// "host:port", "[IPv6]:port", or a host alone with the default port; nothing when the text is
// none of these (empty, a blank or control character, a port outside 1-65535).
std::optional<HostPort> ParseHostPort(std::string_view text, std::uint16_t defaultPort);

}  // namespace kestrin
