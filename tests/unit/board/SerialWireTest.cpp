// A serial line's frames sampled at the receiver's rate: what a UART takes
// off the wire when the two ends agree, nearly agree, or do not.
#include "SerialWire.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using korvel::board::ReceivedCharacter;
using korvel::board::SerialWire;

constexpr double clock = 16'000'000;

double bitTimeAt(double baud) {
    return clock / baud;
}

// The chip's bit time for a rate, as UBRR rounds it (U2X on above 57600).
double chipBitTime(unsigned baud) {
    const unsigned perBit = baud > 57600 ? 8 : 16;
    const auto divisor = static_cast<unsigned>(clock / perBit / baud + 0.5);
    return static_cast<double>(divisor * perBit);
}

// `bytes` sent back to back from 0, everything received once the wire is quiet.
std::vector<ReceivedCharacter> across(const std::vector<std::uint8_t>& bytes, double sendBit,
                                      double receiveBit) {
    SerialWire wire;
    double end = 0;
    for (const auto byte : bytes)
        end = wire.send(byte, 0, sendBit);
    std::vector<ReceivedCharacter> received;
    while (const auto character = wire.receiveBy(end + 20 * receiveBit, receiveBit))
        received.push_back(*character);
    return received;
}

std::vector<std::uint8_t> everyByte() {
    std::vector<std::uint8_t> bytes;
    for (unsigned byte = 0; byte < 256; ++byte)
        bytes.push_back(static_cast<std::uint8_t>(byte));
    return bytes;
}

struct MatchedRow {
    const char* name;
    double sendBit;
    double receiveBit;
};

class SerialWireMatched : public ::testing::TestWithParam<MatchedRow> {};

TEST_P(SerialWireMatched, TakesEveryByteAsSentBackToBack) {
    const auto bytes = everyByte();
    const auto received = across(bytes, GetParam().sendBit, GetParam().receiveBit);
    ASSERT_EQ(received.size(), bytes.size());
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        EXPECT_EQ(received[at].byte, bytes[at]) << at;
        EXPECT_FALSE(received[at].framingError) << at;
    }
}

const MatchedRow matchedRows[] = {
    {"Equal", 832, 832},
    {"Host19200Chip19231", bitTimeAt(19200), chipBitTime(19200)},
    {"Chip19231Host19200", chipBitTime(19200), bitTimeAt(19200)},
    // The 2.1 % of 115200 baud at 16 MHz, both ways.
    {"Host115200Chip117647", bitTimeAt(115200), chipBitTime(115200)},
    {"Chip117647Host115200", chipBitTime(115200), bitTimeAt(115200)},
    {"Host1000000Chip1000000", bitTimeAt(1'000'000), chipBitTime(1'000'000)},
};

INSTANTIATE_TEST_SUITE_P(Rates, SerialWireMatched, ::testing::ValuesIn(matchedRows),
                         [](const auto& info) { return std::string(info.param.name); });

// Worked by hand from the frames: at half the receiver's rate 0x00 comes
// through with its stop bit low; at twice it, 0xF0's bits land in the wrong
// places.
TEST(SerialWireMismatched, SamplesTheSendersBitsWhereTheReceiverLooks) {
    const auto slowZero = across({0x00}, 2 * 832, 832);
    ASSERT_EQ(slowZero.size(), 1u);
    EXPECT_EQ(slowZero[0].byte, 0x00);
    EXPECT_TRUE(slowZero[0].framingError);

    const auto fastNibble = across({0xF0}, 832, 2 * 832);
    ASSERT_EQ(fastNibble.size(), 1u);
    EXPECT_EQ(fastNibble[0].byte, 0xFE);
    EXPECT_FALSE(fastNibble[0].framingError);

    // 0xFF's only falling edge is its start bit, high again by the middle of
    // a bit twice as long: a false start, nothing received.
    EXPECT_TRUE(across({0xFF}, 832, 2 * 832).empty());
}

TEST(SerialWireMismatched, GarblesTheProtocolsTextAtOtherRates) {
    const std::string text = ":100000000C945C000C946E000C946E000C946E00CA\r\n";
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    for (const unsigned host : {1200u, 9600u, 57600u, 115200u}) {
        const auto received = across(bytes, bitTimeAt(host), chipBitTime(19200));
        std::string taken;
        bool framingError = false;
        for (const auto& character : received) {
            taken += static_cast<char>(character.byte);
            framingError = framingError || character.framingError;
        }
        EXPECT_NE(taken, text) << host;
        EXPECT_TRUE(framingError) << host;
    }
}

TEST(SerialWire, ReceivesACharacterOnlyOnceItsStopBitIsSampled) {
    SerialWire wire;
    EXPECT_FALSE(wire.nextStart(832));
    wire.send('A', 1000, 832);
    EXPECT_EQ(wire.nextStart(832), 1000.0);
    EXPECT_FALSE(wire.receiveBy(1000 + 9.5 * 832 - 1, 832));
    const auto received = wire.receiveBy(1000 + 9.5 * 832, 832);
    ASSERT_TRUE(received);
    EXPECT_EQ(received->byte, 'A');
    EXPECT_EQ(received->end, 1000 + 9.5 * 832);
    EXPECT_FALSE(wire.nextStart(832));
    // Sent while the wire is busy: right behind the frame before.
    wire.send('B', 20000, 832);
    wire.send('C', 20000, 832);
    EXPECT_EQ(wire.nextStart(832), 20000.0);
    wire.receive(832);
    EXPECT_EQ(wire.nextStart(832), 20000.0 + 10 * 832);
}

} // namespace
