// The decoder against a plain, slow reading of the rules: cut at CR LF, CR or LF; upper-case;
// drop blanks; a frame line is ten characters starting "S1" or "S2", or such a line with " ?"
// after it (every byte doubtful); bytes read as hexadecimal.
// The line reading behind the input box's marks must agree with it line by line, every line it
// marks must be explained, any line it offers instead must be a frame without doubt, and the
// paragraph readings the window decodes through must leave the same stores.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/decoder.h"
#include "core/module.h"
#include "core/paragraph_readings.h"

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

bool IsHexDigit(const std::string& c) {
    return c.size() == 1 && ((c[0] >= '0' && c[0] <= '9') || (c[0] >= 'A' && c[0] <= 'F'));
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
    DecodeBeaconText(module->Frames, module->ConvTable, text);

    int counts[2] = {0, 0};
    ParagraphReadings readings;
    std::vector<ParagraphReadings::Paragraph> paragraphs;
    for (const std::string& line : Lines(text)) {
        paragraphs.push_back(ParagraphReadings::ReadParagraph(line));
        const LineReading reading = ReadBeaconLine(line);
        const bool explained = !Explain(reading, line).empty();
        if (explained != (reading.IsNearMiss() || reading.IsDoubtful())) std::abort();
        if (const std::string offered = SuggestedLine(reading, line); !offered.empty()) {
            const LineReading again = ReadBeaconLine(offered);
            if (!again.IsFrame() || again.IsDoubtful() || !explained) std::abort();
        }

        const auto normalChars = [](std::string_view part) {
            std::string normal;
            for (const char c : part) {
                if (c != ' ') normal += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
            }
            return Characters(normal);
        };
        const auto framed = [](const std::vector<std::string>& c) {
            return c.size() == 10 && c[0] == "S" && (c[1] == "1" || c[1] == "2");
        };
        std::vector<std::string> chars = normalChars(line);
        bool isFrame = framed(chars);
        // A frame the audio decoder heard weakly: " ?" after it (blanks may follow), every byte
        // doubtful.
        bool weak = false;
        if (!isFrame) {
            std::string_view rest = line;
            while (rest.ends_with(' ')) rest.remove_suffix(1);
            if (rest.ends_with(" ?")) {
                rest.remove_suffix(2);
                chars = normalChars(rest);
                weak = isFrame = framed(chars);
            }
        }
        if (reading.IsFrame() != isFrame) std::abort();
        if (!isFrame) continue;
        const int kind = chars[1] == "1" ? 0 : 1;
        if (reading.frame.kind != (kind == 0 ? FrameKind::S1 : FrameKind::S2)) std::abort();
        const int slot = ++counts[kind];
        const FrameValues* stored = module->Frames[reading.frame.kind].Slot(slot);
        for (int byte = 0; byte < 4; ++byte) {
            const std::string& first = chars[2 + 2 * static_cast<std::size_t>(byte)];
            const std::string& second = chars[3 + 2 * static_cast<std::size_t>(byte)];
            const int raw = HexValue(first + second);
            if (reading.frame.raw[static_cast<std::size_t>(byte)] != raw) std::abort();
            const bool doubtful = weak || !IsHexDigit(first) || !IsHexDigit(second);
            if (doubtful != ((reading.doubtful >> byte) & 1)) std::abort();
            if (stored == nullptr) continue;
            const ConvRow& row = module->ConvTable[static_cast<std::size_t>(raw)];
            const int position = kind * 4 + byte + 1;
            double expected = row.ColA;
            if (position == 1) expected = raw;
            if (position == 6 || position == 7) expected = row.ColC;
            if (position == 8) expected = row.ColD;
            if ((*stored)[static_cast<std::size_t>(position)] != expected) std::abort();
        }
    }
    if (counts[0] != module->Frames[FrameKind::S1].count ||
        counts[1] != module->Frames[FrameKind::S2].count)
        std::abort();

    // The window's path: one paragraph per line, decoded through the paragraph readings.
    if (paragraphs.empty()) return 0;
    readings.Replace(0, 0, std::move(paragraphs));
    auto windowModule = std::make_unique<Module1>();
    windowModule->ConvTable = module->ConvTable;
    readings.Apply(windowModule->Frames, windowModule->ConvTable);
    for (const FrameKind kind : FrameKinds) {
        if (windowModule->Frames[kind].count != module->Frames[kind].count) std::abort();
        if (windowModule->Frames[kind].values != module->Frames[kind].values) std::abort();
    }
    return 0;
}
