// Configuration parsing: any bytes give settings; a path or address comes whole from one line.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "settings/configuration.h"
#include "settings/host_port.h"

using namespace kestrin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Configuration defaults{"/default/", true};
    const Configuration result = ParseConfiguration(text, defaults);
    // A configuration that never set the image path must leave the default path in place.
    if (!result.imagePathSet && result.imagePath != defaults.imagePath) std::abort();
    if (result.imagePath != defaults.imagePath) {
        // A changed path comes whole from one line, so it holds no line break and appears verbatim
        // in the input.
        if (result.imagePath.find_first_of("\r\n") != std::string::npos) std::abort();
        if (text.find(result.imagePath) == std::string_view::npos) std::abort();
        // Surrounding blanks are trimmed, so a nonempty path neither begins nor ends with a space.
        if (!result.imagePath.empty() &&
            (result.imagePath.front() == ' ' || result.imagePath.back() == ' '))
            std::abort();
    }
    // An address that parses must name a host and a nonzero port, with the host taken from the
    // configured address text.
    if (const auto address = ParseHostPort(result.fldigiAddress, FldigiDefaultPort)) {
        if (address->port == 0 || address->host.empty()) std::abort();
        if (result.fldigiAddress.find(address->host) == std::string::npos) std::abort();
    }
    return 0;
}
