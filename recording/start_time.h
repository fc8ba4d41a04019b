#pragma once
// When a recording started, from its file name. Receiving stations name their recordings by
// their UTC start time ("satnogs_9384310_2024-03-14T19-41-05.ogg",
// "gqrx_20240314_194105_145825000.wav", "2024-03-14 19:41:05.flac"); the first date and time
// in the name that read as a real UTC moment are the start.
#include <chrono>
#include <optional>
#include <string_view>

namespace kestrin::recording {

std::optional<std::chrono::sys_seconds> StartFromName(std::string_view fileName);

}  // namespace kestrin::recording
