/*
 * Checks parseSerialLineSettings. A rate, a parity letter in either case, data bits and stop bits,
 * with 1.5 allowed, separated by commas, give the settings. Anything else gives an empty result,
 * even a leading blank or a trailing comma.
 */
#include "SerialLineSettings.h"

#include <gtest/gtest.h>

using namespace korvel;

namespace {

TEST(SerialLineSettingsText, ReadsEveryFieldOfTheText) {
    const auto settings = parseSerialLineSettings("56000,E,7,2");
    ASSERT_TRUE(settings);
    EXPECT_EQ(*settings, (SerialLineSettings{56000, QSerialPort::EvenParity, QSerialPort::Data7,
                                             QSerialPort::TwoStop}));
    EXPECT_EQ(parseSerialLineSettings("1200,n,8,1")->baudRate, 1200);
    EXPECT_EQ(parseSerialLineSettings("9600,o,5,1.5")->stopBits, QSerialPort::OneAndHalfStop);
}

TEST(SerialLineSettingsText, RefusesAnythingElse) {
    for (const char* text :
         {"", "19200", "19200,n,8", "19200,n,8,1,", "-9600,n,8,1", "19200,none,8,1", "19200,n,4,1",
          "19200,n,8,3", " 19200,n,8,1", "19k2,n,8,1"})
        EXPECT_FALSE(parseSerialLineSettings(text)) << text;
}

} // namespace
