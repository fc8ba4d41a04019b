#include "core/fldigi_banner.h"

#include <algorithm>

namespace kestrin {
namespace {

// fldigi's rules are 45 to 50 signs; a decoded "=" (the prosign BT) never comes twenty in a row.
constexpr std::size_t RuleSigns = 20;
// fldigi's blocks hold one or two lines between their rules.
constexpr int MaxBlockLines = 8;

bool IsLineEnd(char c) {
    return c == '\n' || c == '\r';
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Only "=" and blanks so far: the line may still be a rule or a blank line.
bool MayBeRule(std::string_view line) {
    return std::all_of(line.begin(), line.end(), [](char c) { return c == '=' || IsBlank(c); });
}

bool IsRule(std::string_view line) {
    return MayBeRule(line) &&
           static_cast<std::size_t>(std::count(line.begin(), line.end(), '=')) >= RuleSigns;
}

}  // namespace

std::string FldigiBannerFilter::Feed(std::string_view piece) {
    std::string out;
    for (std::size_t i = 0; i < piece.size(); ++i) {
        const char c = piece[i];
        if (state_ == State::Passing) {
            out.append(piece.substr(i));
            break;
        }
        line_ += c;
        if (IsLineEnd(c)) {
            EndLine(out);
        } else if (state_ == State::Head && !MayBeRule(line_)) {
            // Text at the head: the pane holds no banner, or no more of it.
            state_ = State::Passing;
            out += line_;
            line_.clear();
        }
    }
    return out;
}

void FldigiBannerFilter::EndLine(std::string& out) {
    const std::string_view line(line_.data(), line_.size() - 1);
    if (state_ == State::Head) {
        if (IsRule(line)) {
            state_ = State::Block;
            held_ = line_;
            blockLines_ = 0;
        } else if (std::count(line.begin(), line.end(), '=') > 0) {
            // A few "=" (decoded prosigns) are copy.
            state_ = State::Passing;
            out += line_;
        }
        // A blank line at the head goes.
    } else if (IsRule(line)) {
        state_ = State::Head;  // a whole block: dropped, and another may follow
        held_.clear();
    } else if (++blockLines_ > MaxBlockLines) {
        state_ = State::Passing;
        out += held_ + line_;
        held_.clear();
    } else {
        held_ += line_;
    }
    line_.clear();
}

std::string FldigiBannerFilter::Finish() {
    std::string out;
    if (state_ == State::Block) out = held_ + line_;
    *this = FldigiBannerFilter();
    return out;
}

}  // namespace kestrin
