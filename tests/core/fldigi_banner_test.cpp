/*
 * Checks a filter that drops the status blocks fldigi writes at the head of its receive pane and
 * passes everything else on. A block is text between two rules of 48 '=' characters, and one or
 * more such blocks may lead a pane. Feed passes on what is settled and may hold back text that
 * could still turn out to be a block. Finish releases anything held and starts a new pane, so the
 * next Feed may again begin with a banner.
 */
#include "core/fldigi_banner.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrin {
namespace {

// What fldigi 4.1 writes into a fresh pane, with a logbook block as older versions write it.
const std::string Rule(48, '=');
const std::string MacrosBanner =
    "\n" + Rule + "\nRead macros from: /home/op/.fldigi/macros/macros.mdf\n" + Rule + "\n";
// The logbook block uses CRLF line ends while the macros block uses LF, so both must be
// recognised.
const std::string LogbookBanner = Rule +
                                  "\r\nRead Logbook: /home/op/.fldigi/logs/logbook.adif\r\n" +
                                  "  12 records\r\n" + Rule + "\r\n";

struct PaneCase {
    std::string name;
    std::string pane;
    std::string passed;
};

void PrintTo(const PaneCase& c, std::ostream* os) {
    *os << c.name;
}

class FldigiBannerTest : public ::testing::TestWithParam<PaneCase> {};

// The pane arrives in pieces cut anywhere; the result is the same.
TEST_P(FldigiBannerTest, PassesOnWhatIsNoBanner) {
    const std::string& pane = GetParam().pane;
    for (std::size_t cut = 0; cut <= pane.size(); ++cut) {
        FldigiBannerFilter filter;
        std::string passed = filter.Feed(std::string_view(pane).substr(0, cut));
        passed += filter.Feed(std::string_view(pane).substr(cut));
        EXPECT_EQ(passed + filter.Finish(), GetParam().passed) << "cut at " << cut;
    }
}

// A block is dropped only at the very head of a pane. A block left unclosed, or text after a rule
// that never meets a closing rule, passes through. A single '=' is copy, not a rule.
INSTANTIATE_TEST_SUITE_P(
    Panes, FldigiBannerTest,
    ::testing::Values(
        PaneCase{"banner then copy", MacrosBanner + "VVV DE QX0QX S1 5A 8C 8B 8D",
                 "VVV DE QX0QX S1 5A 8C 8B 8D"},
        PaneCase{"two blocks", LogbookBanner + MacrosBanner + "S1 5A", "S1 5A"},
        PaneCase{"banner only", MacrosBanner, ""},
        PaneCase{"copy only", "VVV = S1 5A 8C 8B 8D\n" + Rule, "VVV = S1 5A 8C 8B 8D\n" + Rule},
        PaneCase{"prosigns at the head", "=\n= S1 5A", "=\n= S1 5A"},
        PaneCase{"copy after a rule at the head", Rule + "\n1\n2\n3\n4\n5\n6\n7\n8\n9\nS1 5A",
                 Rule + "\n1\n2\n3\n4\n5\n6\n7\n8\n9\nS1 5A"},
        PaneCase{"a block cut off", Rule + "\nRead macros", Rule + "\nRead macros"},
        PaneCase{"a banner later in the pane is copy", "VVV\n" + MacrosBanner,
                 "VVV\n" + MacrosBanner}),
    [](const auto& test) {
        std::string name = test.param.name;
        // gtest needs test names made only of letters, digits and '_', so every other byte becomes
        // '_'.
        for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

// Each new pane (fldigi started again) may begin with a banner of its own.
TEST(FldigiBanner, EveryPaneMayBeginWithABanner) {
    FldigiBannerFilter filter;
    EXPECT_EQ(filter.Feed(MacrosBanner + "VVV"), "VVV");
    // Later in the same pane, a banner is copy and passes through whole. After Finish, the next
    // pane's banner is dropped again.
    EXPECT_EQ(filter.Feed(MacrosBanner), MacrosBanner);
    EXPECT_EQ(filter.Finish(), "");
    EXPECT_EQ(filter.Feed(MacrosBanner + "QX0QX"), "QX0QX");
}

}  // namespace
}  // namespace kestrin
