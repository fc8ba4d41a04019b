/*
 * Holds the decoder's fixed Morse table and looks characters up in it. Lookups uppercase ASCII
 * letters and search the table from the start, so a character's number is its position among the
 * 41 entries, and -1 or an empty code means it is absent.
 */
#include "cwaudio/morse.h"

#include <array>

namespace kestrin::cwaudio {

namespace {

constexpr std::array<MorseSymbol, 41> Alphabet{{
    {'0', "-----"},  {'1', ".----"}, {'2', "..---"},  {'3', "...--"}, {'4', "....-"},
    {'5', "....."},  {'6', "-...."}, {'7', "--..."},  {'8', "---.."}, {'9', "----."},
    {'A', ".-"},     {'B', "-..."},  {'C', "-.-."},   {'D', "-.."},   {'E', "."},
    {'F', "..-."},   {'G', "--."},   {'H', "...."},   {'I', ".."},    {'J', ".---"},
    {'K', "-.-"},    {'L', ".-.."},  {'M', "--"},     {'N', "-."},    {'O', "---"},
    {'P', ".--."},   {'Q', "--.-"},  {'R', ".-."},    {'S', "..."},   {'T', "-"},
    {'U', "..-"},    {'V', "...-"},  {'W', ".--"},    {'X', "-..-"},  {'Y', "-.--"},
    {'Z', "--.."},   {'/', "-..-."}, {'?', "..--.."}, {'=', "-...-"}, {'.', ".-.-.-"},
    {',', "--..--"},
}};

char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

std::span<const MorseSymbol> MorseAlphabet() {
    return Alphabet;
}

int MorseIndex(char character) {
    const char wanted = Upper(character);
    for (std::size_t i = 0; i < Alphabet.size(); ++i)
        if (Alphabet[i].character == wanted) return static_cast<int>(i);
    return -1;
}

std::string_view MorseCode(char character) {
    const int index = MorseIndex(character);
    return index < 0 ? std::string_view() : Alphabet[static_cast<std::size_t>(index)].code;
}

int MorseUnits(std::string_view code) {
    int units = 0;
    for (const char element : code) units += element == '-' ? 3 : 1;
    // Each dot adds 1 and each dash 3, plus one unit for each gap between elements. For example,
    // "-.-" gives 3 + 1 + 3 and 2 gaps, 9 units; an empty code gives 0.
    return code.empty() ? 0 : units + static_cast<int>(code.size()) - 1;
}

}  // namespace kestrin::cwaudio
