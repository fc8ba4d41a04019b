#pragma once
// The Morse alphabet the decoder listens for, as element patterns. A beacon frame uses only "S",
// the digits and "A" to "F"; the other letters and a few signs are there so that the text between
// frames (the VVV preamble, a callsign) is heard as what it is instead of being forced into a
// frame.
#include <span>
#include <string_view>

namespace kestrin::cwaudio {

struct MorseSymbol {
    char character;
    std::string_view code;  // '.' a dot (one unit), '-' a dash (three units)
};

// Every character the decoder knows, in a fixed order: the index of a character in this list is
// its number everywhere in the decoder.
std::span<const MorseSymbol> MorseAlphabet();

// The code of a character (either letter case), or an empty view for one the alphabet lacks.
std::string_view MorseCode(char character);

// The character's number in MorseAlphabet(), or -1.
int MorseIndex(char character);

// Length in units of a character's elements and the one-unit spaces between them, without the
// gap that follows it.
int MorseUnits(std::string_view code);

}  // namespace kestrin::cwaudio
