#include "core/file_bytes.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace kestrin {
namespace {

// C stdio rather than iostreams: a program that reads two small files at start-up need not
// set up the iostreams' locale machinery for them.
std::FILE* OpenForReading(const std::filesystem::path& file) {
#ifdef _WIN32
    return _wfopen(file.c_str(), L"rb");
#else
    return std::fopen(file.c_str(), "rb");
#endif
}

}  // namespace

FileBytes ReadFileBytes(const std::filesystem::path& file) {
    std::error_code ec;
    if (std::filesystem::is_directory(file, ec)) return {{}, "it is a folder"};
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(OpenForReading(file), &std::fclose);
    if (!in) {
        const int err = errno;
        return {{}, std::strerror(err)};
    }
    std::string content;
    char chunk[65536];
    while (const std::size_t got = std::fread(chunk, 1, sizeof chunk, in.get()))
        content.append(chunk, got);
    if (std::ferror(in.get()) != 0) return {{}, "the file could not be read to its end"};
    return {std::move(content), std::nullopt};
}

}  // namespace kestrin
