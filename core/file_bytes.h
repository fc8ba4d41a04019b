#pragma once
// Reading a whole small file (the calibration table, conf.ini) into memory.
//
// How failures travel in this program: never as exceptions and never shown where they happen.
// A function that can fail returns the failure as a value, the reason in plain words (an
// std::optional that is empty on success, or a result with such a member), and the caller that
// faces the operator decides whether to show it, log it or pass over it.

#include <filesystem>
#include <optional>
#include <string>

namespace kestrin {

struct FileBytes {
    std::string bytes;
    std::optional<std::string> failure;  // "it is a folder", "No such file or directory", …
};

FileBytes ReadFileBytes(const std::filesystem::path& file);

}  // namespace kestrin
