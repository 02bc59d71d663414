/*
 * Judges and writes the records of one hex file into the simulated flash or EEPROM image.
 * beginFile picks the memory and resets addressing; judge checks a record's text without changing
 * anything; apply carries out the parsed record. apply does no range check itself, so it relies on
 * judge having accepted the record first.
 */
#include "TargetMemory.h"

namespace korvel::sim {

void TargetMemory::beginFile(Memory memory) {
    selected_ = memory;
    addressing_ = hex::HexAddressing{};
}

Judgement TargetMemory::judge(std::string_view text) const {
    // The verdict starts as Garbled, so every parse problem except an unsupported type leaves
    // through the default case unchanged.
    Judgement judgement{RecordVerdict::Garbled, hex::parseRecord(text)};
    switch (judgement.parsed.problem) {
    case hex::RecordProblem::None:
        break;
    case hex::RecordProblem::UnsupportedType:
        judgement.verdict = RecordVerdict::Refused;
        return judgement;
    default:
        return judgement;
    }
    const hex::HexRecord& record = judgement.parsed.record;
    if (record.kind() == hex::RecordType::EndOfFile) {
        judgement.verdict = RecordVerdict::EndOfFile;
    } else if (record.kind() == hex::RecordType::Data &&
               addressing_.addressOf(record) + record.data.size() > capacity()) {
        // With 1024 bytes of EEPROM, 16 data bytes at address 1016 would end at 1032 and are
        // refused, while at 1008 they end exactly at 1024 and pass.
        judgement.verdict = RecordVerdict::Refused;
    } else {
        judgement.verdict = RecordVerdict::Accepted;
    }
    return judgement;
}

void TargetMemory::apply(const hex::HexRecord& record) {
    if (record.kind() != hex::RecordType::Data) {
        // Records that are not data only update the addressing state that later data records are
        // placed by.
        addressing_.apply(record);
        return;
    }
    auto& image = selected_ == Memory::Flash ? flash_ : eeprom_;
    image.write(static_cast<std::uint32_t>(addressing_.addressOf(record)), record.data);
}

} // namespace korvel::sim
