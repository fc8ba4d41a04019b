#pragma once
// Module state whose calibration table makes every converted value tell its raw byte:
// ColA = raw / 100, ColB = -1, ColC = raw - 50, ColD = raw * 10.

#include <memory>
#include <string_view>

#include "core/decoder.h"
#include "core/module.h"

namespace kestrin::test {

inline std::unique_ptr<Module1> RecognisableModule() {
    auto module = std::make_unique<Module1>();
    for (int raw = 0; raw < ConvRowCount; ++raw) {
        module->ConvTable[static_cast<std::size_t>(raw)] =
            ConvRow{raw / 100.0, -1.0, raw - 50.0, raw * 10.0};
    }
    return module;
}

inline void Decode(Module1& module, std::string_view text) {
    DecodeBeaconText(module.Frames, module.ConvTable, text);
}

}  // namespace kestrin::test
