// korvel-hexcheck FILE.hex... IMAGE.bin: does the raw memory image hold
// exactly what the Intel HEX files describe, and nothing else? Used by the
// demo to check the simulated target, and on a whole chip's memory (the
// application and the bootloader, 0xFF wherever neither wrote).
#include "IntelHex.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: korvel-hexcheck FILE.hex... IMAGE.bin\n");
        return 2;
    }
    const char* imageName = argv[argc - 1];
    std::ifstream in(imageName, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", imageName);
        return 2;
    }
    const std::vector<unsigned char> image{std::istreambuf_iterator<char>(in), {}};

    // An erased byte reads 0xFF, so a file's 0xFF and a gap between its
    // records look alike in the image: each file adds only its other bytes.
    constexpr unsigned char erased = korvel::hex::MemoryImage::erased;
    std::vector<unsigned char> expected(image.size(), erased);
    for (int file = 1; file < argc - 1; ++file) {
        const auto decoded = korvel::hex::decodeIntelHexFile(argv[file]);
        if (!decoded.ok()) {
            std::fprintf(stderr, "%s line %zu: %s\n", argv[file], decoded.error->line,
                         decoded.error->message.c_str());
            return 2;
        }
        const auto described = decoded.image.toBinary();
        if (described.size() > image.size()) {
            std::fprintf(stderr, "%s: %zu bytes, %s describes %zu\n", imageName, image.size(),
                         argv[file], described.size());
            return 1;
        }
        for (std::size_t i = 0; i < described.size(); ++i)
            if (described[i] != erased) expected[i] = described[i];
    }
    const auto differs = std::mismatch(image.begin(), image.end(), expected.begin());
    if (differs.first != image.end()) {
        const auto at = static_cast<std::size_t>(differs.first - image.begin());
        std::fprintf(stderr, "%s: byte at 0x%zX is %02X, the files say %02X\n", imageName, at,
                     *differs.first, *differs.second);
        return 1;
    }
    std::printf("%s matches (%zu bytes)\n", imageName, image.size());
    return 0;
}
