#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// A small Intel HEX data file made for one test, together with the memory
// image it must leave in the target. The image comes from the bytes the
// records were made from, not from decoding them again.
struct HexFixture {
    std::vector<std::string> records; // without terminators, the end-of-file record last
    Bytes image;                      // from address 0, 0xFF where nothing is written
    std::size_t recordSize = 16;      // data bytes of each record but the last

    // `size` bytes of data from `seed`, 16 (or `recordSize`) to a record, the last one shorter.
    static HexFixture make(std::size_t size, unsigned seed, std::size_t recordSize = 16);
    // The records of `image` from address 0 (up to 64 KiB).
    static HexFixture of(Bytes image, std::size_t recordSize = 16);

    std::string text(const std::string& lineEnd) const;
    std::string joined() const; // the records as they cross the line: no terminators
    // The image when the given record (counted from 1) never landed.
    Bytes imageWithout(std::size_t recordNumber) const;
    // The image when only the records before the given one landed.
    Bytes imageBefore(std::size_t recordNumber) const;
};
