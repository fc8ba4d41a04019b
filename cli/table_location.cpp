#include "cli/table_location.h"

#include "core/conversion_table.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace kestrin::cli {

std::filesystem::path ProgramFolder(const char* startedAs) {
    std::error_code ec;
#if defined(__linux__)
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) return program.parent_path();
#elif defined(_WIN32)
    std::wstring buffer(32768, L'\0');
    const DWORD size =
        GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (size > 0 && size < buffer.size()) {
        buffer.resize(size);
        return std::filesystem::path(buffer).parent_path();
    }
#endif
    // Otherwise the path the program was started by, when it names the file and is no mere
    // name looked up on the search path.
    const std::filesystem::path started(startedAs == nullptr ? "" : startedAs);
    if (!started.has_parent_path()) return {};
    const std::filesystem::path absolute = std::filesystem::absolute(started, ec);
    return ec ? std::filesystem::path() : absolute.parent_path();
}

std::vector<std::filesystem::path> TablePlaces(const std::filesystem::path& programFolder) {
    const std::filesystem::path name(ConversionFileName);
    if (programFolder.empty()) return {};
    return {programFolder / name,
            (programFolder / KESTRIN_INSTALLED_TABLE_FOLDER).lexically_normal() / name};
}

}  // namespace kestrin::cli
