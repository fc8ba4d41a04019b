// The splitter of fldigi's running text, which a peer on the fldigi address feeds with whatever
// it sends: the text fed in pieces the input itself chooses must come out as the whole text
// split at once; nothing returned may change later; the output stays within a small multiple of
// the input; and no line it writes begins or ends with a blank.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/cw_stream.h"

using namespace kestrin;

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

void CheckLines(std::string_view text) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        if (!line.empty() && (IsBlank(line.front()) || IsBlank(line.back()))) std::abort();
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // The first byte seeds the piece sizes.
    std::uint32_t state = data[0] * 2654435761U + 1;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    const std::string whole = SplitCwStream(text);
    // A frame of ten characters becomes a line of fifteen; nothing grows more.
    if (whole.size() > 2 * text.size() + 1) std::abort();
    CheckLines(whole);

    CwStreamSplitter splitter;
    std::string streamed;
    for (std::size_t start = 0; start < text.size();) {
        state = state * 1103515245U + 12345U;
        const std::size_t piece = std::min<std::size_t>((state >> 16) % 12, text.size() - start);
        streamed += splitter.Feed(text.substr(start, piece));
        if (splitter.AtStart() != streamed.empty()) std::abort();
        // What was returned is settled: the whole result starts with it.
        if (whole.compare(0, streamed.size(), streamed) != 0) std::abort();
        start += piece;
    }
    streamed += splitter.Finish();
    if (streamed != whole) std::abort();
    if (!splitter.AtStart()) std::abort();
    return 0;
}
