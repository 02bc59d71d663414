#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

namespace korvel::hex {

// A sparse byte memory as erased flash reads: 0xFF wherever nothing was
// written. Stored in pages, so an image placed high in a 32-bit address space
// costs only the pages it touches.
class MemoryImage {
public:
    static constexpr std::uint8_t erased = 0xFF;

    // Writes `bytes` from `address` on; bytes that would pass 0xFFFFFFFF wrap to 0.
    void write(std::uint32_t address, std::span<const std::uint8_t> bytes);
    std::uint8_t at(std::uint32_t address) const;

    bool empty() const { return !highest_; }
    // Highest written address + 1, or 0 when nothing was written.
    std::uint64_t size() const { return highest_ ? std::uint64_t{*highest_} + 1 : 0; }
    // Lowest written address; empty when nothing was written.
    std::optional<std::uint32_t> lowest() const { return lowest_; }

    // The image from address 0 to the highest written address, 0xFF where
    // nothing was written; empty when nothing was written.
    std::vector<std::uint8_t> toBinary() const;

    bool operator==(const MemoryImage& other) const { return toBinary() == other.toBinary(); }

private:
    static constexpr std::size_t pageSize = 4096;
    using Page = std::array<std::uint8_t, pageSize>;

    std::map<std::uint32_t, Page> pages_; // by page number
    std::optional<std::uint32_t> highest_;
    std::optional<std::uint32_t> lowest_;
};

} // namespace korvel::hex
