// korvel-hexcheck HEX IMAGE: does the raw memory image hold exactly what the
// Intel HEX file describes? Used by the demo to check the simulated target.
#include "IntelHex.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: korvel-hexcheck FILE.hex IMAGE.bin\n");
        return 2;
    }
    const auto decoded = korvel::sim::decodeIntelHexFile(argv[1]);
    if (!decoded.ok()) {
        std::fprintf(stderr, "%s line %zu: %s\n", argv[1], decoded.error->line,
                     decoded.error->message.c_str());
        return 2;
    }
    std::ifstream in(argv[2], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", argv[2]);
        return 2;
    }
    const std::vector<unsigned char> image{std::istreambuf_iterator<char>(in), {}};
    const auto expected = decoded.image.toBinary();
    if (image.size() != expected.size()) {
        std::fprintf(stderr, "%s: %zu bytes, %s describes %zu\n", argv[2], image.size(), argv[1],
                     expected.size());
        return 1;
    }
    for (std::size_t i = 0; i < image.size(); ++i)
        if (image[i] != expected[i]) {
            std::fprintf(stderr, "%s: byte at 0x%zX is %02X, %s says %02X\n", argv[2], i, image[i],
                         argv[1], expected[i]);
            return 1;
        }
    std::printf("%s matches %s (%zu bytes)\n", argv[2], argv[1], image.size());
    return 0;
}
