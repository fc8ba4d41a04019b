#pragma once
// Writing a whole file so that it is either written completely or left as it was.
//
// The bytes go to a new file beside the target, which is then renamed over it. A symlink planted
// under the target's name is replaced, never followed, so nothing outside the chosen folder is
// overwritten; a failed write (a full disk, a folder that cannot be written) leaves nothing
// behind and names the system's reason, such as "No space left on device".

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kestrin {

// On failure, why it failed.
std::optional<std::string> ReplaceFile(const std::filesystem::path& file, std::string_view bytes);

}  // namespace kestrin
