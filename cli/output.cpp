#include "cli/output.h"

#include <cerrno>
#include <cstring>

namespace kestrin::cli {

bool BlockOutput::Write() {
    if (error_ != 0) return false;
    errno = 0;
    const bool written = std::fwrite(text_.data(), 1, text_.size(), file_) == text_.size() &&
                         std::fflush(file_) == 0;
    text_.clear();
    // A stream error without errno (none is known to do that) still counts as a failure.
    if (!written) error_ = errno != 0 ? errno : EIO;
    return written;
}

std::string BlockOutput::Reason() const {
    return std::strerror(error_);
}

}  // namespace kestrin::cli
