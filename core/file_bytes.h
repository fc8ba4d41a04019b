#pragma once
// Reading a whole small file (the calibration table, conf.ini) into memory.
//
// How failures travel in this program: never as exceptions and never shown where they happen.
// A function that can fail returns the failure as a value, the reason in plain words (an
// std::optional that is empty on success, or a result with such a member), and the caller that
// faces the operator decides whether to show it, log it or pass over it.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace kestrin {

// conf.ini is a few lines and a calibration table a few kilobytes.
inline constexpr std::size_t MaxFileBytes = std::size_t{4} * 1024 * 1024;

struct FileBytes {
    std::string bytes;
    // "it is a folder", "it is not a regular file", "No such file or directory", …
    std::optional<std::string> failure;
};

// Only a regular file of at most MaxFileBytes is read; a FIFO, a device or a socket is refused
// without waiting for it.
FileBytes ReadFileBytes(const std::filesystem::path& file);

}  // namespace kestrin
