#pragma once

#include "DetectedPort.h"
#include "ResetLines.h"

#include <QString>
#include <map>
#include <optional>
#include <vector>

namespace korvel {

// Which device each entry "Com 1" .. "Com 8" of the port list opens. On Linux
// the port map file names devices (COM1=/dev/ttyUSB0); entries it does not name
// take the detected ports it does not name, in their default order, and where
// none is left entry N opens /dev/ttyS<N-1>. On Windows entry N opens COMN
// unless the file names another port. A line may end in the reset wait mode
// gives the target first (COM1=/dev/ttyUSB0 reset=dtr; rts, both, none).
class PortMap {
public:
    static constexpr int firstPort = 1;
    static constexpr int lastPort = 8;

    // A missing file names nothing, and so does one that is not read (see
    // readPortMapFile): notRead() then says why.
    static PortMap load(const QString& file, std::vector<DetectedPort> detected = {});
    static PortMap parse(const QString& text, std::vector<DetectedPort> detected = {});

    // The entry a line of the file sets ("COM3=..." in any case, blanks
    // allowed), or 0 for comments, blank lines and lines of no entry.
    static int entryOfLine(const QString& line);

    // Empty for a number outside 1..8.
    QString deviceFor(int number) const;

    // Whether the file names the entry's device.
    bool names(int number) const { return named_.count(number) != 0; }

    // The device the file names for the entry; empty where it names none.
    QString namedDevice(int number) const;

    // The lines the file has the entry's target reset by; none where it names no reset.
    ResetLines resetFor(int number) const;

    // Why load() did not read the file; empty when it did or there was none.
    const QString& notRead() const { return notRead_; }

    // The detected port the entry opens, when it opens one.
    std::optional<DetectedPort> detectedPortFor(int number) const;

    // The device, with what the system tells about it where it is a detected port.
    QString describe(int number) const;

    // The detected ports in their default order.
    const std::vector<DetectedPort>& detectedPorts() const { return detected_; }

private:
    void assignDefaults();

    std::map<int, QString> named_;
    std::map<int, ResetLines> resets_;
    std::vector<DetectedPort> detected_;
    std::map<int, std::size_t> defaults_; // entry -> position in detected_
    QString notRead_;
};

} // namespace korvel
