// The decoder against a plain, slow reading of the rules: cut at CR LF, CR or LF; upper-case;
// drop blanks; a frame line is ten characters starting "S1" or "S2"; bytes read as hexadecimal.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/decoder.h"

using namespace kestrin;

namespace {

std::vector<std::string> Lines(std::string_view text) {
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            lines.push_back(line);
            line.clear();
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            line += text[i];
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// Characters of UTF-8 text: a lead byte with its continuation bytes.
std::vector<std::string> Characters(const std::string& text) {
    std::vector<std::string> chars;
    for (const char c : text) {
        if ((static_cast<unsigned char>(c) & 0xC0) == 0x80 && !chars.empty()) {
            chars.back() += c;
        } else {
            chars.emplace_back(1, c);
        }
    }
    return chars;
}

int HexValue(const std::string& pair) {
    int value = 0;
    for (const char c : pair) {
        if (c == '\t') continue;  // the lenient reading skips tabs
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (digit < 0) break;
        value = value * 16 + digit;
    }
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto module = std::make_unique<Module1>();
    for (int raw = 0; raw < ConvRowCount; ++raw) {
        module->ConvTable[static_cast<std::size_t>(raw)] =
            ConvRow{raw + 0.25, 0, -raw * 1.0, raw * 1000.0};
    }
    DecodeBeaconText(*module, text);

    int counts[2] = {0, 0};
    for (const std::string& line : Lines(text)) {
        std::string normal;
        for (const char c : line) {
            if (c != ' ') normal += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
        }
        const std::vector<std::string> chars = Characters(normal);
        if (chars.size() != 10 || chars[0] != "S" || (chars[1] != "1" && chars[1] != "2")) continue;
        const int kind = chars[1] == "1" ? 0 : 1;
        const int slot = ++counts[kind];
        const FrameValues* stored = (kind == 0 ? module->S1Frames : module->S2Frames).Slot(slot);
        if (stored == nullptr) continue;
        for (int byte = 0; byte < 4; ++byte) {
            const int raw = HexValue(chars[2 + 2 * byte] + chars[3 + 2 * byte]);
            const ConvRow& row = module->ConvTable[static_cast<std::size_t>(raw)];
            const int position = kind * 4 + byte + 1;
            double expected = row.ColA;
            if (position == 1) expected = raw;
            if (position == 6 || position == 7) expected = row.ColC;
            if (position == 8) expected = row.ColD;
            if ((*stored)[static_cast<std::size_t>(position)] != expected) std::abort();
        }
    }
    if (counts[0] != module->S1Count || counts[1] != module->S2Count) std::abort();
    return 0;
}
