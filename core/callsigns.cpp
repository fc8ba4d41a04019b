/*
 * Splits a name into upper-cased runs of ASCII letters and digits and keeps those shaped like a
 * callsign, each once, in the order first met. OtherCallsignsIn then drops those equal to a word
 * of the station's own callsign. Any other character, '_' and '-' included, ends a word.
 */
#include "core/callsigns.h"

#include <algorithm>

namespace kestrin {
namespace {

bool IsLetter(char c) {
    return c >= 'A' && c <= 'Z';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::vector<std::string> Words(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    for (const char c : text) {
        const char upper = Upper(c);
        if (IsLetter(upper) || IsDigit(upper)) {
            word += upper;
        } else if (!word.empty()) {
            words.push_back(std::move(word));
            word.clear();
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

// '2E0XYZ' passes: its last digit is at 2, leaving the suffix "XYZ" of three letters and the
// prefix "2E" of two characters with a letter. '1ABC' fails: its last digit comes first. So does a
// word with no digit, with five suffix letters, or with a prefix of two digits or of three
// characters.
bool LooksLikeCallsign(std::string_view word) {
    // The digit that ends the prefix is the last digit; letters alone follow it.
    const std::size_t digit = word.find_last_of("0123456789");
    if (digit == std::string_view::npos || digit == 0) return false;
    const std::size_t suffix = word.size() - digit - 1;
    if (suffix < 1 || suffix > 4) return false;
    const std::string_view prefix = word.substr(0, digit);
    if (prefix.size() == 1) return IsLetter(prefix[0]);
    if (prefix.size() != 2) return false;
    return IsLetter(prefix[0]) || IsLetter(prefix[1]);
}

}  // namespace

std::vector<std::string> CallsignsIn(std::string_view name) {
    std::vector<std::string> found;
    for (std::string& word : Words(name)) {
        if (LooksLikeCallsign(word) && std::find(found.begin(), found.end(), word) == found.end())
            found.push_back(std::move(word));
    }
    return found;
}

// The own callsign is split by Words too, so "qx0qx/p" gives QX0QX and P, upper-cased like the
// words found in the name.
std::vector<std::string> OtherCallsignsIn(std::string_view name, std::string_view own) {
    const std::vector<std::string> ours = Words(own);
    std::vector<std::string> others = CallsignsIn(name);
    std::erase_if(others, [&](const std::string& callsign) {
        return std::find(ours.begin(), ours.end(), callsign) != ours.end();
    });
    return others;
}

}  // namespace kestrin
