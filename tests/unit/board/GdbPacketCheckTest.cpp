// Which debugger packets reach simavr's stub: none that would read or write
// outside the chip's memories or overrun its buffers.
#include "GdbPacketCheck.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using korvel::board::debuggerPacketAllowed;

// The ATmega328P's: 32 KiB of flash, 2 KiB of SRAM above 256 bytes of
// registers and I/O, 1 KiB of EEPROM.
constexpr korvel::board::DebuggerMemories atmega328p{32 * 1024, 0x900, 1024};

struct PacketRow {
    const char* name;
    std::string body;
    bool allowed;
};

void PrintTo(const PacketRow& row, std::ostream* out) {
    *out << row.name;
}

class DebuggerPacket : public ::testing::TestWithParam<PacketRow> {};

TEST_P(DebuggerPacket, ReachesSimavrOnlyWithinTheChip) {
    EXPECT_EQ(debuggerPacketAllowed(GetParam().body, atmega328p), GetParam().allowed)
        << GetParam().body.substr(0, 80);
}

const PacketRow rows[] = {
    {"Status", "?", true},
    {"Continue", "c", true},
    {"Empty", "", true},
    {"ReadFlash", "m7c00,40", true},
    {"ReadFlashToItsEnd", "m7fc0,40", true},
    {"ReadPastFlash", "m7fc0,41", false},
    {"ReadBeyondEveryMemory", "m0,ffff", false},
    {"ReadLongerThanAReplyHolds", "m800100,320", false},
    {"ReadSram", "m800100,100", true},
    {"ReadJustPastTheStack", "m800900,2", true},
    {"ReadPastSram", "m8008f0,20", false},
    {"ReadEeprom", "m8103f0,10", true},
    {"ReadPastEeprom", "m8103f0,11", false},
    {"ReadBetweenMemories", "m400000,1", false},
    {"ReadWithoutLength", "m800100", false},
    {"ReadNotHex", "m80zz00,4", false},
    {"WriteSram", "M800100,2:abcd", true},
    {"WritePastSram", "M8008ff,2:abcd", false},
    {"WriteDataShorterThanSaid", "M800100,4:abcd", false},
    {"WriteDataLongerThanSaid", "M800100,1:abcd", false},
    {"WriteFlashPastItsEnd", "M7fff,2:abcd", false},
    {"WriteEeprom", "M810000,1:ab", true},
    {"WriteWithoutData", "M800100,2", false},
    {"ReadRegister", "p22", true},
    {"ReadNoSuchRegister", "p23", false},
    {"WriteRegister", "P20=00", true},
    {"WriteRegisterTooLong", "P20=" + std::string(20, '0'), false},
    {"WriteAllRegisters", "G" + std::string(78, '0'), true},
    {"WriteAllRegistersTooMany", "G" + std::string(1000, '0'), false},
    {"Overlong", "q" + std::string(1000, 'x'), false},
};

INSTANTIATE_TEST_SUITE_P(Packets, DebuggerPacket, ::testing::ValuesIn(rows),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
