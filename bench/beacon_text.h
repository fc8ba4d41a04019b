#pragma once
// The benchmark text: about 10 MB of what operators paste, the same for every benchmark.

#include <cstdio>
#include <random>
#include <string>

namespace kestrin::bench {

// About 10 MB of what operators paste: frames of both kinds in both spellings, notes and
// lines that look like frames but are not.
inline const std::string& BeaconText() {
    static const std::string text = [] {
        std::mt19937 random(2016);
        const char* notes[] = {"QSO with the beacon at 21:40 UTC, signal fading",
                               "73 de QX0QX",
                               "",
                               "S1 5A 8C 8B",        // one byte short
                               "S1 5A 8C 8B 8D 00",  // one byte too many
                               "s3 11 22 33 44",
                               "pass 1234, elevation 35 deg, qrm on 2m"};
        std::string out;
        char line[64];
        while (out.size() < 10'000'000) {
            const auto r = static_cast<unsigned>(random());
            switch (r % 5) {
                case 0:
                case 1:
                    std::snprintf(line, sizeof line, "S1 %02X %02X %02X %02X", r & 0xFF,
                                  (r >> 8) & 0xFF, (r >> 16) & 0xFF, (r >> 24) & 0xFF);
                    break;
                case 2:
                    std::snprintf(line, sizeof line, "s2%02x%02x%02x%02x", r & 0xFF,
                                  (r >> 8) & 0xFF, (r >> 16) & 0xFF, (r >> 24) & 0xFF);
                    break;
                default:
                    std::snprintf(line, sizeof line, "%s", notes[(r >> 3) % 7]);
                    break;
            }
            out += line;
            out += '\n';
        }
        return out;
    }();
    return text;
}

}  // namespace kestrin::bench
