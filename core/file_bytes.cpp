#include "core/file_bytes.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace kestrin {

FileBytes ReadFileBytes(const std::filesystem::path& file) {
    std::error_code ec;
    if (std::filesystem::is_directory(file, ec)) return {{}, "it is a folder"};
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        const int err = errno;
        return {{}, std::strerror(err)};
    }
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad()) return {{}, "the file could not be read to its end"};
    return {std::move(content).str(), std::nullopt};
}

}  // namespace kestrin
