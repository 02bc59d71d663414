#include "RecordMerge.h"

#include "HexLine.h"

#include <algorithm>
#include <cstdint>

namespace korvel {

namespace {

constexpr std::uint32_t segmentSpan = 0x10000; // what one record's 16-bit offset reaches

class Merger {
public:
    void take(const std::string& line);
    std::vector<std::string> finish();

private:
    void endRun();
    void sendData(std::uint32_t address, std::vector<std::uint8_t> bytes);
    void reach(std::uint32_t first, std::uint32_t last);

    std::vector<std::string> merged_;
    std::uint32_t fileBase_ = 0; // from the file's last extended address record
    int baseType_ = extendedLinearRecordType;
    std::uint32_t sentBase_ = 0; // what the bootloader was told; every file starts at 0
    std::uint32_t runStart_ = 0;
    std::vector<std::uint8_t> run_;
};

std::uint16_t wordOf(const HexLineRecord& record) {
    return static_cast<std::uint16_t>(record.data.at(0) << 8 | record.data.at(1));
}

void Merger::take(const std::string& line) {
    const auto record = decodeHexLine(line);
    if (!record) {
        endRun();
        merged_.push_back(line);
        return;
    }
    switch (record->type) {
    case dataRecordType: {
        if (record->data.empty()) return; // writes nothing
        const std::uint32_t address = fileBase_ + record->offset;
        if (!run_.empty() && address != runStart_ + run_.size()) endRun();
        if (run_.empty()) runStart_ = address;
        run_.insert(run_.end(), record->data.begin(), record->data.end());
        return;
    }
    case extendedSegmentRecordType:
        fileBase_ = static_cast<std::uint32_t>(wordOf(*record)) << 4;
        baseType_ = extendedSegmentRecordType;
        return;
    case extendedLinearRecordType:
        fileBase_ = static_cast<std::uint32_t>(wordOf(*record)) << 16;
        baseType_ = extendedLinearRecordType;
        return;
    default:
        endRun();
        merged_.push_back(line);
    }
}

std::vector<std::string> Merger::finish() {
    endRun();
    return std::move(merged_);
}

// The run in pieces that end at the next multiple of mergedRecordBytes.
void Merger::endRun() {
    for (std::size_t done = 0; done < run_.size();) {
        const std::uint32_t address = runStart_ + static_cast<std::uint32_t>(done);
        const std::size_t room = mergedRecordBytes - address % mergedRecordBytes;
        const std::size_t count = std::min(room, run_.size() - done);
        const auto from = run_.begin() + static_cast<std::ptrdiff_t>(done);
        sendData(address, std::vector<std::uint8_t>(from, from + static_cast<std::ptrdiff_t>(count)));
        done += count;
    }
    run_.clear();
}

void Merger::sendData(std::uint32_t address, std::vector<std::uint8_t> bytes) {
    reach(address, address + static_cast<std::uint32_t>(bytes.size()) - 1);
    merged_.push_back(encodeHexLine(
        {dataRecordType, static_cast<std::uint16_t>(address - sentBase_), std::move(bytes)}));
}

// Tells the bootloader a new upper address where the base it has cannot reach
// the record. A merged record never crosses a multiple of 64 KiB.
void Merger::reach(std::uint32_t first, std::uint32_t last) {
    if (first >= sentBase_ && last - sentBase_ < segmentSpan) return;
    sentBase_ = first & ~(segmentSpan - 1);
    const bool segment = baseType_ == extendedSegmentRecordType && (sentBase_ >> 4) <= 0xFFFF;
    const std::uint32_t value = segment ? sentBase_ >> 4 : sentBase_ >> 16;
    merged_.push_back(encodeHexLine(
        {segment ? extendedSegmentRecordType : extendedLinearRecordType, 0,
         {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value & 0xFF)}}));
}

} // namespace

std::vector<std::string> mergeRecords(const std::vector<std::string>& lines) {
    Merger merger;
    for (const std::string& line : lines)
        merger.take(line);
    return merger.finish();
}

} // namespace korvel
