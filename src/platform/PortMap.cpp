#include "PortMap.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>

namespace korvel {

namespace {

bool isPath(const DetectedPort& port, const QString& device) {
    return device == port.systemPath || (!port.byIdPath.isEmpty() && device == port.byIdPath);
}

} // namespace

int PortMap::entryOfLine(const QString& raw) {
    const QString line = raw.trimmed();
    if (line.startsWith(QLatin1Char('#'))) return 0;
    const auto equals = line.indexOf(QLatin1Char('='));
    if (equals < 0) return 0;
    const QString key = line.left(equals).trimmed();
    if (!key.startsWith(QLatin1String("COM"), Qt::CaseInsensitive)) return 0;
    bool ok = false;
    const int number = key.mid(3).toInt(&ok);
    return ok && number >= firstPort && number <= lastPort ? number : 0;
}

PortMap PortMap::load(const QString& file, std::vector<DetectedPort> detected) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Text)) return parse({}, std::move(detected));
    return parse(QString::fromUtf8(in.readAll()), std::move(detected));
}

PortMap PortMap::parse(const QString& text, std::vector<DetectedPort> detected) {
    PortMap map;
    const auto lines = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    for (const QString& line : lines) {
        const int number = entryOfLine(line);
        if (number == 0) continue;
        const QString device = line.mid(line.indexOf(QLatin1Char('=')) + 1).trimmed();
        if (!device.isEmpty()) map.named_[number] = device;
    }
    map.detected_ = inDefaultOrder(std::move(detected));
    map.assignDefaults();
    return map;
}

// A port the file gives to one entry is not handed to another as well.
void PortMap::assignDefaults() {
    std::vector<std::size_t> free;
    for (std::size_t i = 0; i < detected_.size(); ++i) {
        const bool taken = std::any_of(named_.begin(), named_.end(), [&](const auto& entry) {
            return isPath(detected_[i], entry.second);
        });
        if (!taken) free.push_back(i);
    }
    auto next = free.begin();
    for (int number = firstPort; number <= lastPort && next != free.end(); ++number)
        if (!names(number)) defaults_[number] = *next++;
}

QString PortMap::deviceFor(int number) const {
    if (number < firstPort || number > lastPort) return {};
    const auto named = named_.find(number);
    if (named != named_.end()) return named->second;
#ifdef Q_OS_WIN
    // What users of Windows programs expect of "Com N".
    return QStringLiteral("COM%1").arg(number);
#else
    const auto detected = defaults_.find(number);
    if (detected != defaults_.end()) return detected_[detected->second].systemPath;
    return QStringLiteral("/dev/ttyS%1").arg(number - 1);
#endif
}

std::optional<DetectedPort> PortMap::detectedPortFor(int number) const {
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
