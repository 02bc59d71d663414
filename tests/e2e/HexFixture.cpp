/*
 * Builds test fixtures from a deterministic pseudo-random or a given byte image. It turns the
 * image into Intel HEX records through hexFileRecords and derives the images that a partly landed
 * download leaves.
 */
#include "HexFixture.h"

#include "HexRecords.h"

#include <algorithm>

HexFixture HexFixture::make(std::size_t size, unsigned seed, std::size_t recordSize) {
    Bytes image;
    // Unsigned arithmetic wraps, so a given seed always gives the same bytes; each byte is bits 16
    // to 23 of the next state.
    unsigned state = seed * 2654435761u + 1;
    for (std::size_t i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        image.push_back(static_cast<std::uint8_t>(state >> 16));
    }
    return of(std::move(image), recordSize);
}

HexFixture HexFixture::of(Bytes image, std::size_t recordSize) {
    HexFixture fixture;
    fixture.recordSize = recordSize;
    fixture.image = std::move(image);
    fixture.records = korvel::testing::hexFileRecords(fixture.image, {.recordSize = recordSize});
    return fixture;
}

std::string HexFixture::text(const std::string& lineEnd) const {
    return korvel::testing::hexLines(records, lineEnd);
}

std::string HexFixture::joined() const {
    return text("");
}

Bytes HexFixture::imageWithout(std::size_t recordNumber) const {
    Bytes result = image;
    // Records are counted from 1: with 16-byte records, record 3 covers offsets 32-47, and min
    // clips the shorter last record, e.g. offsets 288-299 of 300.
    const auto from = (recordNumber - 1) * recordSize;
    std::fill(result.begin() + from, result.begin() + std::min(from + recordSize, result.size()),
              0xFF);
    return result;
}

Bytes HexFixture::imageBefore(std::size_t recordNumber) const {
    return Bytes(image.begin(), image.begin() + (recordNumber - 1) * recordSize);
}
