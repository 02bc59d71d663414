#include "MemoryImage.h"

#include <algorithm>

namespace korvel::hex {

void MemoryImage::write(std::uint32_t address, std::span<const std::uint8_t> bytes) {
    for (const auto byte : bytes) {
        auto [page, inserted] = pages_.try_emplace(address / pageSize);
        if (inserted) page->second.fill(erased);
        page->second[address % pageSize] = byte;
        highest_ = highest_ ? std::max(*highest_, address) : address;
        lowest_ = lowest_ ? std::min(*lowest_, address) : address;
        ++address;
    }
}

std::uint8_t MemoryImage::at(std::uint32_t address) const {
    const auto page = pages_.find(address / pageSize);
    return page == pages_.end() ? erased : page->second[address % pageSize];
}

std::vector<std::uint8_t> MemoryImage::toBinary() const {
    std::vector<std::uint8_t> binary(size(), erased);
    for (const auto& [number, page] : pages_) {
        const std::uint64_t start = std::uint64_t{number} * pageSize;
        const std::uint64_t count = std::min<std::uint64_t>(pageSize, binary.size() - start);
        std::copy_n(page.begin(), count, binary.begin() + static_cast<std::ptrdiff_t>(start));
    }
    return binary;
}

} // namespace korvel::hex
