/*
 * Checks the keys that set up submission to a SIDS server and supplies the pieces a submission is
 * built from. CheckSidsKeys turns the raw keys into a SidsSetup: distinct server addresses, a
 * callsign, a catalogue number and a position taken from degrees or from a Maidenhead locator
 * through LocatorDegrees. SidsForm builds a submission's fields from that station, a timestamp in
 * SidsTimestamp's form and a frame in NormalisedFrame's form, and FormEncode turns the fields into
 * a form body. ParseUtc reads back the timestamp form, and RetryDelay gives the wait after
 * repeated failures.
 */
#include "core/sids.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "core/channels.h"

namespace kestrin {
namespace {

char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// A pair of the locator: letters from 'A' up to `lastLetter`, or digits; -1 when it is neither.
int PairValue(char c, bool letters, char lastLetter) {
    if (letters) {
        const char u = Upper(c);
        // With lastLetter 'R', both 'r' and 'R' give 17 and 'S' gives -1.
        return u >= 'A' && u <= lastLetter ? u - 'A' : -1;
    }
    return IsDigit(c) ? c - '0' : -1;
}

// Gives the magnitude with four decimals and a hemisphere letter instead of a sign: -13.4 with 'E'
// and 'W' gives "13.4000W".
std::string Degree(double value, char positive, char negative) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4f%c", std::abs(value), value < 0 ? negative : positive);
    return text;
}

// The whole text must be one finite number. from_chars stops at the first byte it cannot read, so
// "52.5x" fails the end check, and it takes no leading '+'. "inf" and "nan" parse but fail
// isfinite.
std::optional<double> Number(std::string_view text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Only blanks and tabs are cut, and no other white space.
std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Digits only, as many as given; nothing when another character is among them.
std::optional<int> Digits(std::string_view text) {
    int value = 0;
    if (text.empty()) return std::nullopt;
    for (char c : text) {
        if (!IsDigit(c)) return std::nullopt;
        // Nine digits, the most ParseUtc passes here, still fit in an int.
        value = value * 10 + (c - '0');
    }
    return value;
}

std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

// An address cut where its parts begin: "https", "user@host:port", "/path?query".
struct UrlParts {
    std::string_view scheme;
    std::string_view authority;
    std::string_view rest;
};

UrlParts SplitUrl(std::string_view url) {
    UrlParts parts;
    const std::size_t colon = url.find("://");
    if (colon == std::string_view::npos) return parts;
    parts.scheme = url.substr(0, colon);
    const std::string_view after = url.substr(colon + 3);
    const std::size_t end = after.find_first_of("/?#");
    parts.authority = after.substr(0, end);
    parts.rest = end == std::string_view::npos ? std::string_view() : after.substr(end);
    return parts;
}

// What is wrong with one address of SIDS_URL, or nothing.
std::optional<std::string> UrlFault(std::string_view url) {
    const UrlParts parts = SplitUrl(url);
    const std::string scheme = Lower(parts.scheme);
    if (scheme != "http" && scheme != "https")
        return "\"" + std::string(url) + "\" is no http:// or https:// address";
    // rfind takes the last '@', so a password that holds an '@' is cut out whole.
    if (const std::size_t at = parts.authority.rfind('@'); at != std::string_view::npos) {
        // Said without the user and password: the status line is no place for them either.
        return "\"" + scheme + "://" + std::string(parts.authority.substr(at + 1)) +
               std::string(parts.rest) +
               "\" holds a user or password, which every queue file "
               "would keep";
    }
    const std::string_view host = parts.authority.substr(0, parts.authority.rfind(':'));
    if (host.empty()) return "\"" + std::string(url) + "\" names no server";
    return std::nullopt;
}

}  // namespace

std::string NormalisedUrl(std::string_view url) {
    const UrlParts parts = SplitUrl(url);
    const std::string scheme = Lower(parts.scheme);
    std::string authority = Lower(parts.authority);
    const std::string ownPort = scheme == "https" ? ":443" : ":80";
    if (authority.ends_with(ownPort)) authority.resize(authority.size() - ownPort.size());
    return scheme + "://" + authority + (parts.rest.empty() ? "/" : std::string(parts.rest));
}

std::optional<Degrees> LocatorDegrees(std::string_view locator) {
    const std::size_t length = locator.size();
    // Only one to four whole pairs are read; an odd length or a lone character gives nothing.
    if (length < 2 || length > 8 || length % 2 != 0) return std::nullopt;
    // Each pair divides the cell of the one before: 18 fields, 10 squares, 24 subsquares, 10
    // extended squares; longitude first, latitude second.
    struct Level {
        bool letters;
        char lastLetter;
        double lonSize;
        double latSize;
    };
    constexpr Level levels[] = {{true, 'R', 20.0, 10.0},
                                {false, '9', 2.0, 1.0},
                                {true, 'X', 2.0 / 24, 1.0 / 24},
                                {false, '9', 2.0 / 240, 1.0 / 240}};
    // The sum starts at the grid's south-west corner, and each pair adds whole cells of its level.
    Degrees corner{-90.0, -180.0};
    Level last = levels[0];
    for (std::size_t pair = 0; pair < length / 2; ++pair) {
        last = levels[pair];
        const int lon = PairValue(locator[2 * pair], last.letters, last.lastLetter);
        const int lat = PairValue(locator[2 * pair + 1], last.letters, last.lastLetter);
        if (lon < 0 || lat < 0) return std::nullopt;
        corner.longitude += lon * last.lonSize;
        corner.latitude += lat * last.latSize;
    }
    // The centre of the last cell read. For "JO62", J (9) and O (14) give a corner of 0 E and 50
    // N; 6 and 2 add 12 and 2, so the centre of the 2 by 1 degree square is 52.5 N, 13.0 E.
    return Degrees{corner.latitude + last.latSize / 2, corner.longitude + last.lonSize / 2};
}

// The frame's tag from FrameTag, then each raw byte as two upper-case hex digits.
std::string NormalisedFrame(const FrameLine& frame) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string text(FrameTag(frame.kind));
    for (std::uint8_t byte : frame.raw) {
        text += hex[byte >> 4];
        text += hex[byte & 0xF];
    }
    return text;
}

// Every byte of the text becomes two upper-case hex digits, so the text "S1" becomes "5331".
std::string HexAscii(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string digits;
    digits.reserve(2 * text.size());
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        digits += hex[byte >> 4];
        digits += hex[byte & 0xF];
    }
    return digits;
}

std::string SidsTimestamp(std::chrono::sys_time<std::chrono::milliseconds> time) {
    using namespace std::chrono;
    // floor, unlike a cast, keeps the time of day between zero and a day even before 1970. The
    // result has the form yyyy-mm-ddThh:mm:ss.fffZ, which ParseUtc reads.
    const sys_days day = floor<days>(time);
    const year_month_day date(day);
    const hh_mm_ss<milliseconds> clock(time - day);
    char text[40];
    std::snprintf(
        text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
        static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
        static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
        static_cast<int>(clock.seconds().count()), static_cast<int>(clock.subseconds().count()));
    return text;
}

std::optional<std::chrono::sys_time<std::chrono::milliseconds>> ParseUtc(std::string_view text) {
    using namespace std::chrono;
    // Only UTC is taken. Any other offset stays in the text and fails because its character 19 is
    // no '.'.
    if (text.ends_with('Z') || text.ends_with('z')) {
        text.remove_suffix(1);
    } else if (text.ends_with("+00:00")) {
        text.remove_suffix(6);
    }
    // yyyy-mm-ddThh:mm:ss, then optionally .fff
    if (text.size() < 19 || text[4] != '-' || text[7] != '-' ||
        (text[10] != 'T' && text[10] != 't' && text[10] != ' ') || text[13] != ':' ||
        text[16] != ':')
        return std::nullopt;
    const auto y = Digits(text.substr(0, 4)), mo = Digits(text.substr(5, 2)),
               d = Digits(text.substr(8, 2)), h = Digits(text.substr(11, 2)),
               mi = Digits(text.substr(14, 2)), s = Digits(text.substr(17, 2));
    // Leap seconds (60) and hour 24 are refused. date.ok below refuses days such as February 30.
    if (!y || !mo || !d || !h || !mi || !s || *h > 23 || *mi > 59 || *s > 59) return std::nullopt;
    const year_month_day date{year(*y), month(static_cast<unsigned>(*mo)),
                              day(static_cast<unsigned>(*d))};
    if (!date.ok()) return std::nullopt;
    milliseconds fraction{0};
    if (text.size() > 19) {
        const std::string_view digits = text.substr(20);
        if (text[19] != '.' || digits.empty() || digits.size() > 9 || !Digits(digits))
            return std::nullopt;
        // The fraction is cut to milliseconds and padded: ".5" gives 500 ms and ".123456" gives
        // 123 ms.
        std::string three(digits.substr(0, std::min<std::size_t>(3, digits.size())));
        three.resize(3, '0');
        fraction = milliseconds(*Digits(three));
    }
    return sys_days(date) + hours(*h) + minutes(*mi) + seconds(*s) + fraction;
}

FormFields SidsForm(const SidsStation& station, std::string_view timestamp,
                    std::string_view normalisedFrame) {
    // The frame goes as the hex of its normalised text, and the position always goes as longitude
    // and latitude with hemisphere letters, whatever key gave it.
    return {{"noradID", station.norad},
            {"source", station.callsign},
            {"timestamp", std::string(timestamp)},
            {"frame", HexAscii(normalisedFrame)},
            {"locator", "longLat"},
            {"longitude", Degree(station.position.longitude, 'E', 'W')},
            {"latitude", Degree(station.position.latitude, 'N', 'S')}};
}

// Encodes as an HTML form: letters, digits and "-._~" stay, a blank becomes '+', and any other
// byte becomes %XX. Pairs are joined by '&', so the value "a b/c" gives "a+b%2Fc".
std::string FormEncode(const FormFields& fields) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string body;
    auto append = [&body](std::string_view text) {
        for (char c : text) {
            const auto byte = static_cast<unsigned char>(c);
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || IsDigit(c) || c == '-' ||
                c == '.' || c == '_' || c == '~') {
                body += c;
            } else if (c == ' ') {
                body += '+';
            } else {
                body += '%';
                body += hex[byte >> 4];
                body += hex[byte & 0xF];
            }
        }
    };
    for (const auto& [name, value] : fields) {
        if (!body.empty()) body += '&';
        append(name);
        body += '=';
        append(value);
    }
    return body;
}

std::optional<SidsSetup> CheckSidsKeys(const SidsKeys& keys,
                                       std::optional<SidsKeyProblem>& problem) {
    // Cleared first, so that no problem is left behind by a success or when submission is off.
    problem.reset();
    SidsSetup setup;
    std::string_view urls = keys.urls;
    // Splits at commas and drops empty entries: "a, ,b" gives two addresses.
    while (!urls.empty()) {
        const std::size_t comma = urls.find(',');
        const std::string_view url = Trimmed(urls.substr(0, comma));
        if (!url.empty()) setup.urls.emplace_back(url);
        urls = comma == std::string_view::npos ? std::string_view() : urls.substr(comma + 1);
    }
    const std::string_view callsign = Trimmed(keys.callsign);
    // Either of the two alone is a half-made setting worth a word; neither is submission off.
    if (setup.urls.empty() && callsign.empty()) return std::nullopt;
    // Records the key, fault and remedy, and returns nothing for the setup.
    auto fail = [&problem](std::string key, std::string fault, std::string remedy) {
        problem = SidsKeyProblem{std::move(key), std::move(fault), std::move(remedy)};
        return std::nullopt;
    };
    const std::string urlRemedy =
        "the server's address, such as https://db.example.org/api/telemetry/";
    if (setup.urls.empty()) return fail("SIDS_URL", "is missing", urlRemedy);
    std::vector<std::string> normalised;
    std::vector<std::string> distinct;
    for (const std::string& url : setup.urls) {
        if (const std::optional<std::string> fault = UrlFault(url))
            return fail("SIDS_URL", *fault, urlRemedy);
        // The same server twice would get every frame twice.
        std::string same = NormalisedUrl(url);
        // Only the first spelling of a server is kept. Its case and port are kept too, since
        // normalised serves only for comparison.
        if (std::find(normalised.begin(), normalised.end(), same) != normalised.end()) continue;
        normalised.push_back(std::move(same));
        distinct.push_back(url);
    }
    setup.urls = std::move(distinct);
    if (callsign.empty()) return fail("CALLSIGN", "is missing", "your callsign, such as QX0QX");
    if (callsign.find_first_of(" \t,") != std::string_view::npos)
        return fail("CALLSIGN", "\"" + std::string(callsign) + "\" has a blank or a comma",
                    "your callsign alone, such as QX0QX");
    setup.station.callsign = std::string(callsign);

    const std::string noradRemedy = "the satellite's catalogue number, such as 12345";
    const std::string_view satellite = Trimmed(keys.satellite);
    if (!satellite.empty() && satellite != "2" && satellite != "3")
        return fail("SATELLITE", "\"" + std::string(satellite) + "\" is neither 2 nor 3",
                    "2 for Kestrin-2 or 3 for Kestrin-3");
    const std::pair<std::string, std::string_view> numbers[] = {
        {"NORAD_KESTRIN2", Trimmed(keys.noradKestrin2)},
        {"NORAD_KESTRIN3", Trimmed(keys.noradKestrin3)},
        {"NORAD", Trimmed(keys.norad)}};
    for (const auto& [key, number] : numbers) {
        if (!number.empty() && (!Digits(number) || number.size() > 9))
            return fail(key, "\"" + std::string(number) + "\" is not a number", noradRemedy);
    }
    const std::string_view both = numbers[2].second;
    std::string_view norad;
    // With a satellite chosen, its own number is used, else NORAD; the other satellite's number is
    // ignored.
    if (satellite == "2" || satellite == "3") {
        // A file written before the two numbers names the one satellite it sends for.
        norad = satellite == "2" ? numbers[0].second : numbers[1].second;
        if (norad.empty()) norad = both;
        if (norad.empty())
            return fail(satellite == "2" ? "NORAD_KESTRIN2" : "NORAD_KESTRIN3", "is missing",
                        noradRemedy);
    } else if (!numbers[0].second.empty() && !numbers[1].second.empty() &&
               numbers[0].second != numbers[1].second) {
        return fail("SATELLITE", "is not chosen",
                    "say which satellite this pass is from, Kestrin-2 or Kestrin-3");
    } else {
        norad = !numbers[0].second.empty()   ? numbers[0].second
                : !numbers[1].second.empty() ? numbers[1].second
                                             : both;
        if (norad.empty()) return fail("NORAD", "is missing", noradRemedy);
    }
    setup.station.norad = std::string(norad);

    const std::string_view latitude = Trimmed(keys.latitude);
    const std::string_view longitude = Trimmed(keys.longitude);
    const std::string_view locator = Trimmed(keys.locator);
    // Degrees win whenever either is given, and also when there is no locator, so a station with
    // neither degrees nor a locator hears "LATITUDE is missing".
    if (!latitude.empty() || !longitude.empty() || locator.empty()) {
        const std::optional<double> lat = Number(latitude);
        if (!lat || *lat < -90 || *lat > 90)
            return fail("LATITUDE",
                        latitude.empty() ? "is missing"
                                         : "\"" + std::string(latitude) + "\" is not -90 to 90",
                        "decimal degrees, north positive, such as 52.52 (or give LOCATOR)");
        const std::optional<double> lon = Number(longitude);
        if (!lon || *lon < -180 || *lon > 180)
            return fail("LONGITUDE",
                        longitude.empty() ? "is missing"
                                          : "\"" + std::string(longitude) + "\" is not -180 to 180",
                        "decimal degrees, east positive, such as 13.40 (or give LOCATOR)");
        setup.station.position = {*lat, *lon};
    } else if (const std::optional<Degrees> place = LocatorDegrees(locator)) {
        setup.station.position = *place;
    } else {
        return fail("LOCATOR", "\"" + std::string(locator) + "\" is no Maidenhead locator",
                    "two to eight characters, such as JO62qm");
    }
    return setup;
}

std::chrono::milliseconds RetryDelay(int failures, std::chrono::milliseconds first,
                                     std::chrono::milliseconds longest) {
    std::chrono::milliseconds delay = first;
    // Doubles once for each failure after the first, and stops once it reaches longest, so it
    // cannot overflow. With first 1 s and longest 60 s, three failures give 4 s; zero or one
    // failure gives first, and a first above longest gives longest.
    for (int i = 1; i < failures && delay < longest; ++i) delay *= 2;
    return std::min(delay, longest);
}

}  // namespace kestrin
