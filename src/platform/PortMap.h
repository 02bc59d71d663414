#pragma once

#include <QString>
#include <map>

namespace korvel {

// Which device each entry "Com 1" .. "Com 8" of the port list opens. On Linux
// the port map file names devices (COM1=/dev/ttyUSB0); entries it does not name
// open /dev/ttyS<N-1>. On Windows entry N opens COMN.
class PortMap {
public:
    static constexpr int firstPort = 1;
    static constexpr int lastPort = 8;

    // A missing or unreadable file gives the default map.
    static PortMap load(const QString& file);
    static PortMap parse(const QString& text);

    // Empty for a number outside 1..8.
    QString deviceFor(int number) const;

private:
    std::map<int, QString> named_;
};

} // namespace korvel
