#pragma once
// Callsigns a file name carries, so that the operator is warned before sending frames of a
// recording that another station made: receiving-station networks name observations by the
// station ("satnogs_9384310_QX1ABC_2024-03-14T19-41-05.ogg"), and operators their own files.

#include <string>
#include <string_view>
#include <vector>

namespace kestrin {

// The words of `name` (letters and digits between other characters) written as an amateur
// callsign is: a prefix of one or two letters, a digit and a letter, or a letter and a digit;
// then a digit and one to four letters ("QX0QX", "DL1ABC", "2E0XYZ", "W1AW"). Upper-cased, in
// order, each once.
std::vector<std::string> CallsignsIn(std::string_view name);

// Those of them that are not the station's own callsign (or one of the parts of it between
// '/', as in "QX0QX/P").
std::vector<std::string> OtherCallsignsIn(std::string_view name, std::string_view own);

}  // namespace kestrin
