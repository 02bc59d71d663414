#pragma once

#include "HexRecord.h"

#include <cstdint>

namespace korvel::hex {

// The address base that extended segment (02) and extended linear (04) records
// set for the data records after them; every file starts at base 0.
class HexAddressing {
public:
    // Takes the base from an address record; other records leave it alone.
    void apply(const HexRecord& record);

    // Address of the first data byte of a data record. The bytes of one record
    // follow each other from there (no wrap inside a 64 KiB segment).
    std::uint64_t addressOf(const HexRecord& record) const { return base_ + record.offset; }

private:
    std::uint32_t base_ = 0;
};

} // namespace korvel::hex
