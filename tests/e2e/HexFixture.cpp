#include "HexFixture.h"

#include <algorithm>
#include <cstdio>

namespace {

std::string record(std::uint16_t address, std::uint8_t type, const Bytes& data) {
    Bytes body = {static_cast<std::uint8_t>(data.size()), static_cast<std::uint8_t>(address >> 8),
                  static_cast<std::uint8_t>(address & 0xFF), type};
    body.insert(body.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (auto byte : body)
        sum += byte;
    body.push_back(static_cast<std::uint8_t>(-sum & 0xFF));
    std::string text = ":";
    char digits[3];
    for (auto byte : body) {
        std::snprintf(digits, sizeof digits, "%02X", byte);
        text += digits;
    }
    return text;
}

} // namespace

HexFixture HexFixture::make(std::size_t size, unsigned seed, std::size_t recordSize) {
    Bytes image;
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
    const std::size_t size = fixture.image.size();
    for (std::size_t at = 0; at < size; at += recordSize) {
        const auto end = std::min(size, at + recordSize);
        fixture.records.push_back(
            record(static_cast<std::uint16_t>(at), 0x00,
                   Bytes(fixture.image.begin() + at, fixture.image.begin() + end)));
    }
    fixture.records.push_back(record(0, 0x01, {}));
    return fixture;
}

std::string HexFixture::text(const std::string& lineEnd) const {
    std::string text;
    for (const auto& line : records)
        text += line + lineEnd;
    return text;
}

std::string HexFixture::joined() const {
    return text("");
}

Bytes HexFixture::imageWithout(std::size_t recordNumber) const {
    Bytes result = image;
    const auto from = (recordNumber - 1) * recordSize;
    std::fill(result.begin() + from, result.begin() + std::min(from + recordSize, result.size()),
              0xFF);
    return result;
}

Bytes HexFixture::imageBefore(std::size_t recordNumber) const {
    return Bytes(image.begin(), image.begin() + (recordNumber - 1) * recordSize);
}
