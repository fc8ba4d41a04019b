#pragma once
// Cutting text into lines. CR LF, a lone CR and a lone LF each end a line: files from Windows
// and from Linux editors, and the LF-only text of a text box, all read the same. A final line
// end adds no empty line after it.

#include <cstring>
#include <string_view>

namespace kestrin {

template <typename LineHandler>
void ForEachLine(std::string_view text, LineHandler&& handle) {
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    // Most text has no CR at all; then one memchr per line finds every line end.
    const bool hasCr = !text.empty() && std::memchr(begin, '\r', text.size()) != nullptr;
    const char* pos = begin;
    while (pos < end) {
        const auto rest = static_cast<std::size_t>(end - pos);
        const char* lineEnd = static_cast<const char*>(std::memchr(pos, '\n', rest));
        if (lineEnd == nullptr) lineEnd = end;
        if (hasCr) {
            const auto* cr = static_cast<const char*>(
                std::memchr(pos, '\r', static_cast<std::size_t>(lineEnd - pos)));
            if (cr != nullptr) lineEnd = cr;
        }
        handle(std::string_view(pos, static_cast<std::size_t>(lineEnd - pos)));
        if (lineEnd == end) break;
        pos = lineEnd + 1;
        if (*lineEnd == '\r' && pos < end && *pos == '\n') ++pos;
    }
}

}  // namespace kestrin
