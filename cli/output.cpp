/*
 * Sends BlockOutput's held text in one write and flush, and quotes input text for messages. The
 * first failure's errno is kept, so every later Write returns false at once; AppendShown shows a
 * tab as \t and other control bytes as \xNN, so 0x1B becomes \x1B.
 */
#include "cli/output.h"

#include <cerrno>
#include <cstring>

namespace kestrin::cli {

bool BlockOutput::Write() {
    if (error_ != 0) return false;
    errno = 0;
    const bool written = std::fwrite(text_.data(), 1, text_.size(), file_) == text_.size() &&
                         std::fflush(file_) == 0;
    // The text is dropped on failure too.
    text_.clear();
    // A stream error without errno (none is known to do that) still counts as a failure.
    if (!written) error_ = errno != 0 ? errno : EIO;
    return written;
}

std::string BlockOutput::Reason() const {
    return std::strerror(error_);
}

void AppendShown(std::string& out, std::string_view text) {
    constexpr std::string_view hex = "0123456789ABCDEF";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            out += "\\x";
            out += hex[byte / 16];
            out += hex[byte % 16];
        } else {
            out += c;
        }
    }
}

}  // namespace kestrin::cli
