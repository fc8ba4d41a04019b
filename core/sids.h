#pragma once
// Frames for the satellite team's telemetry servers, which take them as form posts of the Simple
// Downlink Share Convention (SiDS): the station (callsign, position), the satellite's catalogue
// number, the UTC time a frame was received and the frame itself. Plain C++, shared by the
// window's sender and the command line's.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/beacon_line.h"

namespace kestrin {

// A place on the Earth in decimal degrees, north and east positive.
struct Degrees {
    double latitude = 0;
    double longitude = 0;
};

// The centre of a Maidenhead locator's square: two, four, six or eight characters ("JO62",
// "JO62qm", "JO62qm15"), letters in either case. Nothing for anything else.
std::optional<Degrees> LocatorDegrees(std::string_view locator);

// A frame as the servers get it: its tag and bytes without blanks, capitals ("S15A8C8B8D").
std::string NormalisedFrame(const FrameLine& frame);

// Text as the hexadecimal digits of its ASCII bytes, capitals: "S1" gives "5331".
std::string HexAscii(std::string_view text);

// A UTC time as the servers take it: ISO 8601 with milliseconds, "2024-03-14T19:41:07.123Z".
std::string SidsTimestamp(std::chrono::sys_time<std::chrono::milliseconds> time);

// "2024-03-14T19:41:07Z", with or without fractions of a second, 'T' or a blank, "Z", "+00:00"
// or nothing (UTC all the same). Nothing for anything else.
std::optional<std::chrono::sys_time<std::chrono::milliseconds>> ParseUtc(std::string_view text);

struct SidsStation {
    std::string callsign;
    std::string norad;
    Degrees position;
};

using FormFields = std::vector<std::pair<std::string, std::string>>;

// The form of one frame, in the order the convention lists its fields: noradID, source,
// timestamp, frame (HexAscii of the normalised frame), locator ("longLat": the position is
// given as longitude and latitude), longitude ("13.4050E"), latitude ("52.5200N").
FormFields SidsForm(const SidsStation& station, std::string_view timestamp,
                    std::string_view normalisedFrame);

// application/x-www-form-urlencoded: letters, digits and "-._~" as they are, a blank as '+',
// every other byte as %XX.
std::string FormEncode(const FormFields& fields);

// The submission keys as written (conf.ini's, or the command line's), before they are checked.
struct SidsKeys {
    std::string urls;  // SIDS_URL: one or more, comma-separated
    std::string callsign;
    std::string latitude;
    std::string longitude;
    std::string locator;
    std::string norad;  // NORAD: one number for whichever satellite (files written before the two)
    std::string noradKestrin2 = {};  // NORAD_KESTRIN2
    std::string noradKestrin3 = {};  // NORAD_KESTRIN3
    // The satellite of the pass as the operator chose it: "2", "3", or empty (not chosen).
    std::string satellite = {};
};

// What is wrong with one key: "NORAD" "is missing" "the satellite's catalogue number, …".
struct SidsKeyProblem {
    std::string key;
    std::string fault;
    std::string remedy;
};

// A server's address as servers are told apart: scheme and host in small letters, the scheme's
// own port left out, an empty path as "/". "HTTP://H:80" and "http://h/" are one server.
std::string NormalisedUrl(std::string_view url);

struct SidsSetup {
    std::vector<std::string> urls;  // each server once, as first written
    SidsStation station;
};

// Whether the keys set up submission. Nothing and no problem: submission is off (SIDS_URL or
// CALLSIGN is not set). A problem: the first key that is missing or malformed; an address
// without a host, or with a user or password (which every queue file would keep), is refused.
// LATITUDE and LONGITUDE go before LOCATOR when both are given.
// The catalogue number is the chosen satellite's (NORAD_KESTRIN2 or NORAD_KESTRIN3, else NORAD);
// with no choice, the one number configured. With two numbers and no choice nothing can be sent:
// the problem is the key "SATELLITE", which is not chosen.
std::optional<SidsSetup> CheckSidsKeys(const SidsKeys& keys,
                                       std::optional<SidsKeyProblem>& problem);

// How long to wait before a server that failed `failures` times in a row is asked again:
// doubling from `first` up to `longest`.
std::chrono::milliseconds RetryDelay(int failures, std::chrono::milliseconds first,
                                     std::chrono::milliseconds longest);

}  // namespace kestrin
