// Which device each port list entry opens when the port map leaves it to the
// serial ports found, with the ports injected rather than plugged in.
#include "DetectedPort.h"
#include "PortMap.h"

#include <gtest/gtest.h>

using namespace korvel;

namespace {

// Builds a detected USB adapter. An empty byIdName gives no by-id path at all rather than the bare
// directory, and the fourth text field always stays empty.
DetectedPort usb(const char* path, const char* byIdName, const char* description = "",
                 const char* serial = "") {
    return {path,        byIdName[0] ? QStringLiteral("/dev/serial/by-id/") + byIdName : QString(),
            description, "",
            serial,      true};
}

// Built-in ports carry only a device path and a false final flag.
DetectedPort builtIn(const char* path) {
    return {path, {}, "", "", "", false};
}

// The by-id names sort as Alpha, FTDI, Mid, Zeta, an order unlike that of their device paths, so
// the table can tell which key orders adapters.
const DetectedPort ftdi = usb("/dev/ttyUSB0", "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0",
                              "FT232R USB UART", "A50285BI");
const DetectedPort zeta = usb("/dev/ttyUSB3", "usb-Zeta_Bridge_0001-if00-port0");
const DetectedPort alpha = usb("/dev/ttyUSB7", "usb-Alpha_Serial_42-if00");
const DetectedPort acm = usb("/dev/ttyACM0", "usb-Mid_Board_9-if00");
const DetectedPort noById = usb("/dev/ttyUSB1", "");

struct OrderCase {
    const char* name;
    std::vector<DetectedPort> detected;
    const char* mapText;
    std::vector<const char*> devices; // entries 1.. in turn; the rest are /dev/ttyS<N-1>

    friend void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }
};

class DefaultMapping : public ::testing::TestWithParam<OrderCase> {};

// Every case checks entries 1 to 8. An entry with no listed device must fall back to
// /dev/ttyS<N-1>; for example, Com 2 with one listed device expects /dev/ttyS1.
TEST_P(DefaultMapping, GivesEachEntryItsDevice) {
    const auto& row = GetParam();
    const PortMap map = PortMap::parse(QString::fromUtf8(row.mapText), row.detected);
    for (int number = 1; number <= 8; ++number) {
        const auto index = static_cast<std::size_t>(number - 1);
        const QString expected = index < row.devices.size()
                                     ? QString::fromUtf8(row.devices[index])
                                     : QStringLiteral("/dev/ttyS%1").arg(number - 1);
        EXPECT_EQ(map.deviceFor(number), expected) << "Com " << number;
    }
}

// In NamedEntryKeepsItsDevice the adapter fills Com 1, nothing is left for Com 2, and Com 2 falls
// back to /dev/ttyS1. Ports named in the map by system or by-id path drop out of the default
// order. Built-in ports sort by number, so ttyS2 precedes ttyS10, with ttyAMA0 first. With nine
// ports, entry 8 gets /dev/ttyS8 and /dev/ttyS9 is not among the eight entries checked.
INSTANTIATE_TEST_SUITE_P(
    Table, DefaultMapping,
    ::testing::Values(
        OrderCase{"NothingFound", {}, "", {}},
        OrderCase{"OneAdapterIsComOne", {ftdi}, "", {"/dev/ttyUSB0"}},
        OrderCase{"AdaptersBeforeBuiltInPorts",
                  {builtIn("/dev/ttyS0"), ftdi},
                  "",
                  {"/dev/ttyUSB0", "/dev/ttyS0"}},
        OrderCase{"AdaptersByTheirByIdName",
                  {zeta, alpha, acm},
                  "",
                  {"/dev/ttyUSB7", "/dev/ttyACM0", "/dev/ttyUSB3"}},
        OrderCase{"AdapterWithoutByIdNameAfterThoseWithOne",
                  {noById, zeta},
                  "",
                  {"/dev/ttyUSB3", "/dev/ttyUSB1"}},
        OrderCase{"BuiltInPortsNumbersAsNumbers",
                  {builtIn("/dev/ttyS10"), builtIn("/dev/ttyS2"), builtIn("/dev/ttyAMA0")},
                  "",
                  {"/dev/ttyAMA0", "/dev/ttyS2", "/dev/ttyS10"}},
        OrderCase{"NamedEntryKeepsItsDevice",
                  {ftdi},
                  "COM3=/dev/pts/4\n",
                  {"/dev/ttyUSB0", "/dev/ttyS1", "/dev/pts/4"}},
        OrderCase{"PortNamedBySystemPathIsNotGivenTwice",
                  {ftdi, acm},
                  "COM2=/dev/ttyUSB0\n",
                  {"/dev/ttyACM0", "/dev/ttyUSB0"}},
        OrderCase{"PortNamedByByIdPathIsNotGivenTwice",
                  {zeta, alpha, acm},
                  "COM1=/dev/serial/by-id/usb-Alpha_Serial_42-if00\n",
                  {"/dev/serial/by-id/usb-Alpha_Serial_42-if00", "/dev/ttyACM0", "/dev/ttyUSB3"}},
        OrderCase{"MorePortsThanEntries",
                  {builtIn("/dev/ttyS0"), builtIn("/dev/ttyS1"), builtIn("/dev/ttyS2"),
                   builtIn("/dev/ttyS3"), builtIn("/dev/ttyS4"), builtIn("/dev/ttyS5"),
                   builtIn("/dev/ttyS6"), builtIn("/dev/ttyS8"), builtIn("/dev/ttyS9")},
                  "",
                  {"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2", "/dev/ttyS3", "/dev/ttyS4",
                   "/dev/ttyS5", "/dev/ttyS6", "/dev/ttyS8"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Sorting the system's listing and its reverse must give the same order, so ports with equal keys
// cannot keep their input order.
TEST(DefaultOrder, DoesNotDependOnTheOrderTheSystemListsThePortsIn) {
    const std::vector<DetectedPort> listed = {builtIn("/dev/ttyS1"), zeta, noById, alpha, acm,
                                              builtIn("/dev/ttyS0")};
    std::vector<DetectedPort> reversed(listed.rbegin(), listed.rend());
    EXPECT_EQ(inDefaultOrder(listed), inDefaultOrder(reversed));
}

// Com 1 gets the FTDI adapter by default, so its description and serial follow the path. The by-id
// entry, the named pts path and the ttyS3 fallback show only the path.
TEST(PortDescription, ShowsWhatTheSystemTellsAboutTheAdapter) {
    const PortMap map = PortMap::parse("COM2=/dev/serial/by-id/usb-Alpha_Serial_42-if00\n"
                                       "COM3=/dev/pts/4\n",
                                       {ftdi, alpha});
    EXPECT_EQ(map.describe(1), "/dev/ttyUSB0 (FT232R USB UART, serial A50285BI)");
    EXPECT_EQ(map.describe(2), "/dev/serial/by-id/usb-Alpha_Serial_42-if00");
    EXPECT_EQ(map.describe(3), "/dev/pts/4");
    EXPECT_EQ(map.describe(4), "/dev/ttyS3");
    // portDetails joins the non-empty description, fourth field and serial with commas and puts
    // "serial" before the serial. A built-in port with none of them gives an empty string.
    const DetectedPort full{"/dev/ttyUSB2", {}, "CP2102 USB to UART", "Silicon Labs", "0001", true};
    EXPECT_EQ(portDetails(full), "CP2102 USB to UART, Silicon Labs, serial 0001");
    EXPECT_EQ(portDetails(builtIn("/dev/ttyS0")), "");
}

} // namespace
