// Writes the benchmark text to a file, for programs measured from outside such as
// kestrin-decode. Usage: write_beacon_text FILE [COPIES]   (COPIES times the 10 MB text)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/beacon_text.h"

int main(int argc, char* argv[]) {
    if (argc < 2 || argc > 3) {
        std::fputs("usage: write_beacon_text FILE [COPIES]\n", stderr);
        return 2;
    }
    const long copies = argc == 3 ? std::strtol(argv[2], nullptr, 10) : 1;
    std::FILE* file = std::fopen(argv[1], "wb");
    if (file == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    const std::string& text = kestrin::bench::BeaconText();
    for (long i = 0; i < copies; ++i) {
        if (std::fwrite(text.data(), 1, text.size(), file) != text.size()) break;
    }
    if (std::fclose(file) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
