#include "HexAddressing.h"

namespace korvel::hex {

void HexAddressing::apply(const HexRecord& record) {
    if (record.data.size() != 2) return;
    const std::uint32_t value = static_cast<std::uint32_t>(record.data[0] << 8 | record.data[1]);
    if (record.kind() == RecordType::ExtendedSegmentAddress) base_ = value << 4;
    if (record.kind() == RecordType::ExtendedLinearAddress) base_ = value << 16;
}

} // namespace korvel::hex
