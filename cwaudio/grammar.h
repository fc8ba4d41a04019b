#pragma once
// The beacon's layout as the search sees it:
//   (junk* (S [12] gap hex hex gap hex hex gap hex hex gap hex hex))* junk*
// Junk is any character the alphabet knows (the VVV preamble, a callsign) and costs more than a
// frame's character, so that the layout is preferred wherever the audio allows it. Gaps between
// characters have priors: about three units inside a group, seven between groups.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestrin::cwaudio {

// What a character is, by its place in the layout.
enum class Role : std::uint8_t { Junk, Tag, Kind, Hex1, Hex2, Hex3, Hex4, Hex5, Hex6, Hex7, Hex8 };
constexpr int RoleCount = 11;
constexpr int FrameCharacters = 10;

// Whether the character (its number in MorseAlphabet()) may stand in this role.
bool Allowed(Role role, int character);

// The roles the character may stand in.
const std::vector<Role>& RolesOf(int character);

// Whether the character competes with another for this place when the margin of the one heard
// is measured: for the tag every other character (anything else there means no frame).
bool Rival(Role role, int character);

// What a character in this role costs on top of its marks' evidence, in nats: junk more than a
// frame's characters, so that the layout is preferred wherever the audio allows it; a frame's
// tag a little, so that no frame is made of nothing.
constexpr double JunkCost = 4.0;
constexpr double TagCost = 1.0;
inline double Cost(Role role) {
    return role == Role::Junk ? JunkCost : role == Role::Tag ? TagCost : 0.0;
}

// The log-priors of the gaps before a character, in steps, for a given unit.
class GapPriors {
  public:
    void SetUnit(double unit);

    // -infinity where the layout forbids the gap. `before` may be null: the start of the path.
    double operator()(const Role* before, Role after, std::size_t steps) const;

    // Inside a frame: the priors by gap for the character of role `after` (Kind to Hex8).
    const std::vector<double>& Inside(Role after) const;

    std::size_t shortest() const { return shortest_; }  // of any gap inside a frame
    std::size_t junkGap() const { return junkGap_; }    // least gap before junk after junk
    std::size_t frameGap() const { return frameGap_; }  // least gap around a frame

  private:
    std::vector<double> letter_, word_;
    std::size_t shortest_ = 1, junkGap_ = 1, frameGap_ = 1;
};

}  // namespace kestrin::cwaudio
