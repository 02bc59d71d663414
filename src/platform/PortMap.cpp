#include "PortMap.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

namespace korvel {

namespace {

// "COM3" in any case gives 3; anything else, or a number outside 1..8, nothing.
int portNumberFromKey(const QString& key) {
    if (!key.startsWith(QLatin1String("COM"), Qt::CaseInsensitive)) return 0;
    bool ok = false;
    const int number = key.mid(3).toInt(&ok);
    return ok && number >= PortMap::firstPort && number <= PortMap::lastPort ? number : 0;
}

} // namespace

PortMap PortMap::load(const QString& file) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    return parse(QString::fromUtf8(in.readAll()));
}

PortMap PortMap::parse(const QString& text) {
    PortMap map;
    const auto lines = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        const auto equals = line.indexOf(QLatin1Char('='));
        if (equals < 0) continue;
        const int number = portNumberFromKey(line.left(equals).trimmed());
        const QString device = line.mid(equals + 1).trimmed();
        if (number != 0 && !device.isEmpty()) map.named_[number] = device;
    }
    return map;
}

QString PortMap::deviceFor(int number) const {
    if (number < firstPort || number > lastPort) return {};
#ifdef Q_OS_WIN
    return QStringLiteral("COM%1").arg(number);
#else
    const auto named = named_.find(number);
    if (named != named_.end()) return named->second;
    return QStringLiteral("/dev/ttyS%1").arg(number - 1);
#endif
}

} // namespace korvel
