/*
 * Works out the device each entry Com 1..8 opens from the port map file's text and the detected
 * ports. parse reads COMn lines into named_ and resets_, sets detected_ to the detected ports in
 * default order, and only then calls assignDefaults, whose positions point into detected_.
 * assignDefaults gives each unnamed entry, in entry order, a detected port that no line names.
 * deviceFor, detectedPortFor and describe only read that state, and load adds the file read and
 * its notRead reason.
 */
#include "PortMap.h"

#include "PortMapRead.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>

namespace korvel {

namespace {

bool isPath(const DetectedPort& port, const QString& device) {
    // A device matches a detected port by its system path or its by-id link; an empty byIdPath
    // never matches.
    return device == port.systemPath || (!port.byIdPath.isEmpty() && device == port.byIdPath);
}

// "DEVICE reset=dtr": a last word that names a reset is no part of the device.
std::pair<QString, ResetLines> deviceAndReset(const QString& value) {
    // Matches the whitespace before the value's last word: "/dev/ttyUSB0 reset=dtr" splits into
    // device "/dev/ttyUSB0" and the word "reset=dtr".
    static const QRegularExpression lastBlank(QStringLiteral("\\s(?=\\S*$)"));
    static const QString key = QStringLiteral("reset=");
    const auto blank = value.indexOf(lastBlank);
    if (blank < 0) return {value, ResetLines::None};
    const QString word = value.mid(blank + 1);
    if (!word.startsWith(key, Qt::CaseInsensitive)) return {value, ResetLines::None};
    const auto lines = resetLinesNamed(word.mid(key.size()).toStdString());
    // A last word that names no known reset stays part of the device, and the entry resets
    // nothing.
    if (!lines) return {value, ResetLines::None};
    return {value.left(blank).trimmed(), *lines};
}

} // namespace

int PortMap::entryOfLine(const QString& raw) {
    const QString line = raw.trimmed();
    // Checked after trimming, so an indented '#' line is a comment too.
    if (line.startsWith(QLatin1Char('#'))) return 0;
    const auto equals = line.indexOf(QLatin1Char('='));
    if (equals < 0) return 0;
    const QString key = line.left(equals).trimmed();
    if (!key.startsWith(QLatin1String("COM"), Qt::CaseInsensitive)) return 0;
    bool ok = false;
    const int number = key.mid(3).toInt(&ok);
    // "com3" gives 3; "COM9" is outside 1..8 and "COMx" fails toInt, so both give 0.
    return ok && number >= firstPort && number <= lastPort ? number : 0;
}

PortMap PortMap::load(const QString& file, std::vector<DetectedPort> detected) {
    const PortMapFileRead read = readPortMapFile(file);
    PortMap map = parse(QString::fromUtf8(read.bytes), std::move(detected));
    map.notRead_ = read.notRead;
    return map;
}

PortMap PortMap::parse(const QString& text, std::vector<DetectedPort> detected) {
    PortMap map;
    // Any of the three line ends splits, so a file of mixed line ends still parses line by line.
    const auto lines = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    for (const QString& line : lines) {
        const int number = entryOfLine(line);
        if (number == 0) continue;
        const auto [device, reset] =
            deviceAndReset(line.mid(line.indexOf(QLatin1Char('=')) + 1).trimmed());
        if (device.isEmpty()) continue;
        // A later line for the same entry overwrites an earlier one's device and reset.
        map.named_[number] = device;
        map.resets_[number] = reset;
    }
    // Must come before assignDefaults, whose positions index this vector.
    map.detected_ = inDefaultOrder(std::move(detected));
    map.assignDefaults();
    return map;
}

// A port the file gives to one entry is not handed to another as well.
void PortMap::assignDefaults() {
    // Positions in detected_ of the ports no named entry points to, by system path or by-id link.
    std::vector<std::size_t> free;
    for (std::size_t i = 0; i < detected_.size(); ++i) {
        const bool taken = std::any_of(named_.begin(), named_.end(), [&](const auto& entry) {
            return isPath(detected_[i], entry.second);
        });
        if (!taken) free.push_back(i);
    }
    auto next = free.begin();
    // Example: the file names only COM2 and three ports are free; COM1 takes the first, COM3 the
    // second, COM4 the third, and COM5..8 get none.
    for (int number = firstPort; number <= lastPort && next != free.end(); ++number)
        if (!names(number)) defaults_[number] = *next++;
}

QString PortMap::deviceFor(int number) const {
    if (number < firstPort || number > lastPort) return {};
    const auto named = named_.find(number);
    if (named != named_.end()) return named->second;
#ifdef _WIN32
    // What users of Windows programs expect of "Com N".
    return QStringLiteral("COM%1").arg(number);
#else
    const auto detected = defaults_.find(number);
    if (detected != defaults_.end()) return detected_[detected->second].systemPath;
    // With no name and no free detected port left, entry 3 opens /dev/ttyS2.
    return QStringLiteral("/dev/ttyS%1").arg(number - 1);
#endif
}

QString PortMap::namedDevice(int number) const {
    const auto named = named_.find(number);
    return named == named_.end() ? QString() : named->second;
}

ResetLines PortMap::resetFor(int number) const {
    const auto reset = resets_.find(number);
    return reset == resets_.end() ? ResetLines::None : reset->second;
}

std::optional<DetectedPort> PortMap::detectedPortFor(int number) const {
    // Looks up by the device the entry opens, so a name given as a by-id link still finds its
    // detected port.
    const QString device = deviceFor(number);
    const auto found = std::find_if(detected_.begin(), detected_.end(),
                                    [&](const DetectedPort& port) { return isPath(port, device); });
    if (found == detected_.end()) return std::nullopt;
    return *found;
}

QString PortMap::describe(int number) const {
    const auto port = detectedPortFor(number);
    return port ? withDetails(deviceFor(number), *port) : deviceFor(number);
}

} // namespace korvel
