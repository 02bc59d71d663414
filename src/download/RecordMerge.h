#pragma once

#include <string>
#include <vector>

namespace korvel {

// The largest record the merger writes, and the boundary none of its records
// crosses: no flash page of our chips is smaller, so a merged record never
// spans two pages.
inline constexpr unsigned mergedRecordBytes = 128;

// A file's records (its non-empty lines, up to its end-of-file record) sent as
// fewer, longer records: each run of contiguous data becomes records of up to
// mergedRecordBytes that never cross a multiple of it. A record out of address
// order, a gap, or any other record starts a new run; start address records
// (03, 05), the end-of-file record and lines that are no sound record stay as
// they are, in file order. Extended address records (02, 04) are written, of
// the kind the file uses, where a merged record needs its upper address.
std::vector<std::string> mergeRecords(const std::vector<std::string>& lines);

} // namespace korvel
