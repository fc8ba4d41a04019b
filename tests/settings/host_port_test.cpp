/*
 * Checks ParseHostPort against a table: with 7362 as the default port, a bare host or bracketed
 * IPv6 address takes it, while empty hosts, missing, zero, over-65535 or non-digit ports, blanks
 * and broken brackets give nullopt.
 */
#include "settings/host_port.h"

#include <gtest/gtest.h>

namespace kestrin {
namespace {

TEST(HostPort, ReadsHostAndPortOrRefuses) {
    // A bare "::1" has several colons, so it is taken as a whole host with the default port.
    const std::pair<const char*, std::optional<HostPort>> cases[] = {
        {"127.0.0.1:7362", HostPort{"127.0.0.1", 7362}},
        {"shack-pc:8000", HostPort{"shack-pc", 8000}},
        {"shack-pc", HostPort{"shack-pc", 7362}},
        {"[::1]:7400", HostPort{"::1", 7400}},
        {"[::1]", HostPort{"::1", 7362}},
        {"::1", HostPort{"::1", 7362}},
        {"localhost:65535", HostPort{"localhost", 65535}},
        {"", std::nullopt},
        {":7362", std::nullopt},
        {"shack:", std::nullopt},
        {"shack:0", std::nullopt},
        {"shack:65536", std::nullopt},
        {"shack:123456", std::nullopt},
        {"shack:73x2", std::nullopt},
        {"shack:-1", std::nullopt},
        {"shack pc:7362", std::nullopt},
        {"shack\t:7362", std::nullopt},
        {"[::1", std::nullopt},
        {"[::1]7362", std::nullopt},
        {"[]:7362", std::nullopt}};
    // The case's text goes into each failure message, since all cases share this one test.
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(ParseHostPort(text, 7362), expected) << text;
}

}  // namespace
}  // namespace kestrin
