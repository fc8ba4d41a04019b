#include "core/sids.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kestrin {
namespace {

struct LocatorCase {
    const char* locator;
    double latitude;
    double longitude;
};

// Centres of squares worked out by hand from the grid: fields of 20° x 10°, squares of 2° x 1°,
// subsquares of 5' x 2.5', extended squares of 30" x 15".
TEST(LocatorDegrees, GivesTheCentreOfTheSquare) {
    const LocatorCase cases[] = {
        {"AA", -85.0, -170.0},
        {"RR", 85.0, 170.0},
        {"JO", 55.0, 10.0},
        {"JO62", 52.5, 13.0},
        {"JO62qm", 52.520833, 13.375},
        {"jo62QM", 52.520833, 13.375},
        {"JO62qm15", 52.5229167, 13.3458333},
        {"FN31pr", 41.7291667, -72.7083333},
        {"QF56od", -33.8541667, 151.2083333},
        {"GG66rl", -23.5208333, -46.5416667},
        {"AA00aa00", -89.9979167, -179.9958333},
        {"RR99xx99", 89.9979167, 179.9958333},
    };
    for (const LocatorCase& c : cases) {
        const std::optional<Degrees> place = LocatorDegrees(c.locator);
        ASSERT_TRUE(place) << c.locator;
        EXPECT_NEAR(place->latitude, c.latitude, 1e-6) << c.locator;
        EXPECT_NEAR(place->longitude, c.longitude, 1e-6) << c.locator;
    }
}

TEST(LocatorDegrees, RefusesWhatIsNoLocator) {
    for (const char* bad : {"", "J", "JO6", "SA", "JS", "JO6A", "JOAA", "JO62qy", "JO62qm1",
                            "JO62qmAB", "JO62qm1500", "JO 62", "J062"})
        EXPECT_FALSE(LocatorDegrees(bad)) << bad;
}

TEST(SidsForm, SendsTheNormalisedFrameAsHexadecimalAscii) {
    const FrameLine frame{FrameKind::S1, {0x5A, 0x8C, 0x8B, 0x8D}};
    EXPECT_EQ(NormalisedFrame(frame), "S15A8C8B8D");
    EXPECT_EQ(NormalisedFrame({FrameKind::S2, {0x0a, 0x40, 0x41, 0xff}}), "S20A4041FF");
    EXPECT_EQ(HexAscii("S15A8C8B8D"), "53313541384338423844");

    const SidsStation station{"QX0QX/P", "12345", {52.520833, -0.5}};
    const FormFields form = SidsForm(station, "2024-03-14T19:41:07.123Z", NormalisedFrame(frame));
    const FormFields expected = {{"noradID", "12345"},
                                 {"source", "QX0QX/P"},
                                 {"timestamp", "2024-03-14T19:41:07.123Z"},
                                 {"frame", "53313541384338423844"},
                                 {"locator", "longLat"},
                                 {"longitude", "0.5000W"},
                                 {"latitude", "52.5208N"}};
    EXPECT_EQ(form, expected);
    EXPECT_EQ(FormEncode(form),
              "noradID=12345&source=QX0QX%2FP&timestamp=2024-03-14T19%3A41%3A07.123Z"
              "&frame=53313541384338423844&locator=longLat&longitude=0.5000W&latitude=52.5208N");
    EXPECT_EQ(FormEncode({{"a b", "x&y=z+~é"}}), "a+b=x%26y%3Dz%2B~%C3%A9");
}

TEST(SidsTimestamp, WritesAndReadsUtc) {
    using namespace std::chrono;
    const auto time = sys_days(2024y / 3 / 14) + 19h + 41min + 7s + 123ms;
    EXPECT_EQ(SidsTimestamp(time), "2024-03-14T19:41:07.123Z");
    EXPECT_EQ(ParseUtc("2024-03-14T19:41:07.123Z"), time);
    EXPECT_EQ(ParseUtc("2024-03-14 19:41:07.1234+00:00"), time);
    EXPECT_EQ(ParseUtc("2024-03-14T19:41:07"), time - 123ms);
    for (const char* bad : {"", "2024-03-14", "2024-02-30T10:00:00Z", "2024-03-14T24:00:00Z",
                            "2024-03-14T19:41:07.Z", "2024-03-14T19:41:07+01:00", "yesterday"})
        EXPECT_FALSE(ParseUtc(bad)) << bad;
}

struct KeysCase {
    const char* name;
    SidsKeys keys;
    bool on;
    const char* problemKey;  // empty: none
};

TEST(CheckSidsKeys, SaysWhichKeyIsMissingOrMalformed) {
    const std::string url = "https://a.example/t/, http://127.0.0.1:8080/b";
    const KeysCase cases[] = {
        {"nothing set: off", {}, false, ""},
        {"position from the locator", {url, "QX0QX", "", "", "JO62qm", "12345"}, true, ""},
        {"latitude and longitude", {url, "QX0QX", "-33.9", "151.2", "", "12345"}, true, ""},
        {"both: the degrees win", {url, "QX0QX", "1", "2", "JO62qm", "12345"}, true, ""},
        {"no callsign", {url, "", "", "", "JO62qm", "12345"}, false, "CALLSIGN"},
        {"no server", {"", "QX0QX", "", "", "JO62qm", "12345"}, false, "SIDS_URL"},
        {"no http", {"ftp://x/", "QX0QX", "", "", "JO62qm", "12345"}, false, "SIDS_URL"},
        {"no norad", {url, "QX0QX", "", "", "JO62qm", ""}, false, "NORAD"},
        {"norad not a number", {url, "QX0QX", "", "", "JO62qm", "ISS"}, false, "NORAD"},
        {"no position", {url, "QX0QX", "", "", "", "12345"}, false, "LATITUDE"},
        {"latitude alone", {url, "QX0QX", "52.5", "", "", "12345"}, false, "LONGITUDE"},
        {"latitude too far", {url, "QX0QX", "91", "13", "", "12345"}, false, "LATITUDE"},
        {"comma decimal", {url, "QX0QX", "52,5", "13", "", "12345"}, false, "LATITUDE"},
        {"bad locator", {url, "QX0QX", "", "", "JO62qz", "12345"}, false, "LOCATOR"},
    };
    for (const KeysCase& c : cases) {
        std::optional<SidsKeyProblem> problem;
        const std::optional<SidsSetup> setup = CheckSidsKeys(c.keys, problem);
        EXPECT_EQ(setup.has_value(), c.on) << c.name;
        EXPECT_EQ(problem ? problem->key : "", c.problemKey) << c.name;
        if (problem) {
            EXPECT_FALSE(problem->remedy.empty()) << c.name;
        }
    }
    std::optional<SidsKeyProblem> problem;
    const std::optional<SidsSetup> setup =
        CheckSidsKeys({url, " QX0QX ", "1", "2", "JO62qm", "12345"}, problem);
    ASSERT_TRUE(setup);
    EXPECT_EQ(setup->urls,
              (std::vector<std::string>{"https://a.example/t/", "http://127.0.0.1:8080/b"}));
    EXPECT_EQ(setup->station.callsign, "QX0QX");
    EXPECT_EQ(setup->station.position.latitude, 1.0);
    EXPECT_EQ(setup->station.position.longitude, 2.0);
}

// Two satellites, one frame format: the catalogue number is the chosen satellite's; a file
// written before the two numbers keeps sending under its one; with two numbers and no choice
// nothing is sent, and the problem names the choice.
TEST(CheckSidsKeys, TakesTheChosenSatellitesNumber) {
    struct SatelliteCase {
        const char* name;
        const char *norad, *kestrin2, *kestrin3, *satellite;
        const char* sentAs;  // empty: not sent
        const char* problemKey;
    };
    const SatelliteCase cases[] = {
        {"one number for both", "12345", "", "", "", "12345", ""},
        {"one number, a choice", "12345", "", "", "3", "12345", ""},
        {"two numbers, no choice", "", "111", "222", "", "", "SATELLITE"},
        {"two numbers, the same", "", "111", "111", "", "111", ""},
        {"two numbers, Kestrin-3", "", "111", "222", "3", "222", ""},
        {"two numbers and the old key, Kestrin-2", "999", "111", "222", "2", "111", ""},
        {"only Kestrin-2's, no choice", "", "111", "", "", "111", ""},
        {"Kestrin-3 chosen, only Kestrin-2's", "", "111", "", "3", "", "NORAD_KESTRIN3"},
        {"Kestrin-3 chosen, the old key", "999", "111", "", "3", "999", ""},
        {"no such satellite", "12345", "", "", "4", "", "SATELLITE"},
        {"not a number", "", "ISS", "222", "3", "", "NORAD_KESTRIN2"},
        {"none at all", "", "", "", "2", "", "NORAD_KESTRIN2"},
    };
    for (const SatelliteCase& c : cases) {
        SidsKeys keys{"http://h/", "QX0QX", "", "", "JO62qm", c.norad};
        keys.noradKestrin2 = c.kestrin2;
        keys.noradKestrin3 = c.kestrin3;
        keys.satellite = c.satellite;
        std::optional<SidsKeyProblem> problem;
        const std::optional<SidsSetup> setup = CheckSidsKeys(keys, problem);
        EXPECT_EQ(setup ? setup->station.norad : "", c.sentAs) << c.name;
        EXPECT_EQ(problem ? problem->key : "", c.problemKey) << c.name;
    }
}

// An address that cannot be a server, or that would keep a password in every queue file, is
// refused and said without the password; one server written twice is sent to once.
TEST(CheckSidsKeys, RefusesAddressesWithoutServerOrWithPassword) {
    struct UrlCase {
        const char* urls;
        const char* fault;  // empty: accepted
    };
    const UrlCase cases[] = {
        {"http://", "\"http://\" names no server"},
        {"https://:8080/x", "\"https://:8080/x\" names no server"},
        {"http://me:secret@db.example/t",
         "\"http://db.example/t\" holds a user or password, "
         "which every queue file would keep"},
        {"https://me@db.example/",
         "\"https://db.example/\" holds a user or password, which "
         "every queue file would keep"},
        {"HTTPS://DB.example/t", ""},
    };
    for (const UrlCase& c : cases) {
        std::optional<SidsKeyProblem> problem;
        const std::optional<SidsSetup> setup =
            CheckSidsKeys({c.urls, "QX0QX", "", "", "JO62qm", "12345"}, problem);
        EXPECT_EQ(setup.has_value(), *c.fault == '\0') << c.urls;
        EXPECT_EQ(problem ? problem->fault : "", c.fault) << c.urls;
        if (problem) {
            EXPECT_EQ(problem->key, "SIDS_URL");
            EXPECT_EQ(problem->fault.find("secret"), std::string::npos);
        }
    }
}

TEST(CheckSidsKeys, OneServerWrittenTwiceIsOneServer) {
    std::optional<SidsKeyProblem> problem;
    const std::optional<SidsSetup> setup = CheckSidsKeys(
        {"http://h/, http://h/ ,http://h, HTTP://H:80/, http://h:8080/, https://h:443, https://h/x",
         "QX0QX", "", "", "JO62qm", "12345"},
        problem);
    ASSERT_TRUE(setup);
    EXPECT_EQ(setup->urls, (std::vector<std::string>{"http://h/", "http://h:8080/", "https://h:443",
                                                     "https://h/x"}));
    EXPECT_EQ(NormalisedUrl("HTTPS://Db.Example:443"), "https://db.example/");
    EXPECT_EQ(NormalisedUrl("http://db.example:443/T?a=B"), "http://db.example:443/T?a=B");
}

TEST(RetryDelay, DoublesUpToTheLongest) {
    using std::chrono::milliseconds;
    const milliseconds first{10}, longest{70};
    EXPECT_EQ(RetryDelay(1, first, longest), milliseconds(10));
    EXPECT_EQ(RetryDelay(2, first, longest), milliseconds(20));
    EXPECT_EQ(RetryDelay(3, first, longest), milliseconds(40));
    EXPECT_EQ(RetryDelay(4, first, longest), milliseconds(70));
    EXPECT_EQ(RetryDelay(400, first, longest), milliseconds(70));
}

}  // namespace
}  // namespace kestrin
