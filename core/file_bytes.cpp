#include "core/file_bytes.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kestrin {
namespace {

std::string TooLarge() {
    return "it is larger than " + std::to_string(MaxFileBytes / 1024 / 1024) +
           " MB, far more than such a file holds";
}

#ifdef _WIN32
// C stdio rather than iostreams: a program that reads two small files at start-up need not
// set up the iostreams' locale machinery for them.
FileBytes ReadOpened(std::FILE* in) {
    std::string content;
    char chunk[65536];
    while (const std::size_t got = std::fread(chunk, 1, sizeof chunk, in)) {
        content.append(chunk, got);
        if (content.size() > MaxFileBytes) return {{}, TooLarge()};
    }
    if (std::ferror(in) != 0) return {{}, "the file could not be read to its end"};
    return {std::move(content), std::nullopt};
}
#endif

}  // namespace

FileBytes ReadFileBytes(const std::filesystem::path& file) {
#ifdef _WIN32
    std::error_code ec;
    if (std::filesystem::is_directory(file, ec)) return {{}, "it is a folder"};
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(_wfopen(file.c_str(), L"rb"),
                                                             &std::fclose);
    if (!in) {
        const int err = errno;
        return {{}, std::strerror(err)};
    }
    return ReadOpened(in.get());
#else
    // Opened without waiting, so that a FIFO or a device in the file's place cannot hold up
    // start-up, and refused unless it is a plain file of a sane size: /dev/zero never ends.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        return {{}, std::strerror(err)};
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } const closer{fd};
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        const int err = errno;
        return {{}, std::strerror(err)};
    }
    if (S_ISDIR(status.st_mode)) return {{}, "it is a folder"};
    if (!S_ISREG(status.st_mode)) return {{}, "it is not a regular file"};
    if (static_cast<std::uintmax_t>(status.st_size) > MaxFileBytes) return {{}, TooLarge()};
    std::string content;
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            return {{}, std::strerror(err)};
        }
        content.append(chunk, static_cast<std::size_t>(got));
        // A file that grows while it is read is still held to the limit.
        if (content.size() > MaxFileBytes) return {{}, TooLarge()};
    }
    return {std::move(content), std::nullopt};
#endif
}

}  // namespace kestrin
