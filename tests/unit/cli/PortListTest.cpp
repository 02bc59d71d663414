// --list-ports for people and, with --json, for programs.
#include "PortList.h"

#include <gtest/gtest.h>

namespace korvel::cli {
namespace {

// `adapter` is a USB port with every detail filled in, while `builtIn` is a port for which the
// system reports nothing but its path.
const DetectedPort adapter{.systemPath = "/dev/ttyUSB0",
                           .byIdPath = "/dev/serial/by-id/usb-FTDI_FT232R_A123-if00-port0",
                           .description = "FT232R USB UART",
                           .manufacturer = "FTDI",
                           .serialNumber = "A123",
                           .usb = true};
const DetectedPort builtIn{.systemPath = "/dev/ttyS0",
                           .byIdPath = {},
                           .description = {},
                           .manufacturer = {},
                           .serialNumber = {},
                           .usb = false};

// The output is one JSON object per port, each on its own line ending in "\n", with fields in a
// fixed order. Empty details become null, and the usb flag is not written.
TEST(PortListJson, IsOneObjectPerPortWithNullWhereTheSystemTellsNothing) {
    EXPECT_EQ(portListJson({adapter, builtIn}),
              "{\"device\":\"/dev/ttyUSB0\",\"description\":\"FT232R USB UART\","
              "\"maker\":\"FTDI\",\"serialNumber\":\"A123\","
              "\"byIdPath\":\"/dev/serial/by-id/usb-FTDI_FT232R_A123-if00-port0\"}\n"
              "{\"device\":\"/dev/ttyS0\",\"description\":null,\"maker\":null,"
              "\"serialNumber\":null,\"byIdPath\":null}\n");
}

TEST(PortListJson, CarriesTextAsBytesAndSaysNothingWithoutPorts) {
    DetectedPort port = builtIn;
    port.description = QString::fromUtf8("Adapt\xc3\xa9 \"2\"");
    EXPECT_NE(portListJson({port}).find("\"description\":\"Adapt\\u00c3\\u00a9 \\\"2\\\"\""),
              std::string::npos)
        << portListJson({port});
    // No ports give empty output, not an empty array.
    EXPECT_EQ(portListJson({}), "");
}

// Each port is its path, two spaces, then description, maker and "serial X" joined by ", ". A port
// without details is its path alone. Only the text before "Pseudo", where the note after the list
// begins, is compared.
TEST(PortListText, NamesEachPortWithItsDetails) {
    const std::string text = portListText({adapter, builtIn});
    EXPECT_EQ(text.substr(0, text.find("Pseudo")),
              "/dev/ttyUSB0  FT232R USB UART, FTDI, serial A123\n/dev/ttyS0\n");
    // With no ports the fixed line is followed directly by that note: the first 24 characters are
    // the 23 of "No serial ports found.\n" and then "P".
    EXPECT_EQ(portListText({}).substr(0, 24), "No serial ports found.\n" + std::string("P"));
}

} // namespace
} // namespace korvel::cli
