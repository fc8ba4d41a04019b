/*
 * Converts frame lines into stored values. Each line that reads as a frame, whether a strong or a
 * weak reading, has its bytes looked up in the calibration table by the channel rules. The results
 * go into the next slot of that kind's store, with one count per frame.
 */
#include "core/decoder.h"

#include "core/text_lines.h"

namespace kestrin {
namespace {

double ChannelValue(const ConvRow& row, int raw, ValueRule rule) {
    switch (rule) {
        case ValueRule::Raw:
            // Raw passes the byte itself, so a channel with this rule shows 0 to 255 whatever the
            // table holds.
            return raw;
        case ValueRule::ColA:
            return row.ColA;
        case ValueRule::ColC:
            return row.ColC;
        case ValueRule::ColD:
            return row.ColD;
    }
    return 0.0;
}

void Convert(const ConversionRows& table, const FrameLine& frame, FrameValues& slot) {
    for (const ChannelInfo& channel : ChannelTable) {
        // Positions of the other kind are left as the slot already holds them.
        if (channel.kind != frame.kind) continue;
        // channel.byte counts the frame's bytes from 1.
        const std::uint8_t value = frame.raw[static_cast<std::size_t>(channel.byte - 1)];
        slot[static_cast<std::size_t>(channel.index)] =
            ChannelValue(table[value], value, channel.rule);
    }
}

}  // namespace

FrameValues ConvertFrame(const ConversionRows& table, const FrameLine& frame) {
    FrameValues values{};
    Convert(table, frame, values);
    return values;
}

bool StoreFrame(FrameStores& frames, const ConversionRows& table, const FrameLine& frame) {
    FrameStore& store = frames[frame.kind];
    // The count rises even when no slot is left, so the count can exceed the number of slots.
    FrameValues* slot = store.Slot(++store.count);
    if (slot == nullptr) return false;
    Convert(table, frame, *slot);
    return true;
}

void DecodeBeaconText(FrameStores& frames, const ConversionRows& table, std::string_view text) {
    // Only the counters are reset; slots are overwritten from slot 1 as frames arrive.
    for (const FrameKind kind : FrameKinds) frames[kind].count = 0;
    ForEachLine(text, [&frames, &table](std::string_view line) {
        std::size_t body = 0;
        const std::optional<FrameKind> kind = FrameKindOf(line, body);
        std::optional<FrameLine> frame;
        if (kind) {
            // Frames past the last slot are counted, not read.
            if (frames[*kind].count >= SlotCount) {
                ++frames[*kind].count;
                return;
            }
            frame = FrameLine{*kind, ReadFrameBytes(line, body)};
        } else if (const std::optional<LineReading> weak = ReadWeakFrame(line)) {
            frame = weak->frame;  // doubtful, but a frame like any other
        } else {
            return;
        }
        StoreFrame(frames, table, *frame);
    });
}

}  // namespace kestrin
