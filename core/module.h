#pragma once
// All telemetry state of one run of the program: the calibration table, loaded once at
// start-up, and the two frame stores that every decode rewrites. The program owns one; tests
// make their own.

#include "core/conversion_table.h"
#include "core/frame_store.h"

namespace kestrin {

struct Module1 {
    ConversionRows ConvTable{};
    FrameStores Frames;
};

}  // namespace kestrin
