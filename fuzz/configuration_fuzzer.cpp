// Configuration parsing: any bytes give settings; a path or address comes whole from one line.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "screenshot/configuration.h"

using namespace kestrin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Configuration defaults{"/default/", true};
    const Configuration result = ParseConfiguration(text, defaults);
    if (!result.ImagePathSet && result.ImagePath != defaults.ImagePath) std::abort();
    if (result.ImagePath != defaults.ImagePath) {
        if (result.ImagePath.find_first_of("\r\n") != std::string::npos) std::abort();
        if (text.find(result.ImagePath) == std::string_view::npos) std::abort();
        if (!result.ImagePath.empty() &&
            (result.ImagePath.front() == ' ' || result.ImagePath.back() == ' '))
            std::abort();
    }
    if (const auto address = ParseHostPort(result.FldigiAddress, FldigiDefaultPort)) {
        if (address->port == 0 || address->host.empty()) std::abort();
        if (result.FldigiAddress.find(address->host) == std::string::npos) std::abort();
    }
    return 0;
}
