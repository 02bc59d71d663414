#include "PortMapFile.h"

#include "AtomicFile.h"
#include "PortMap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <set>

namespace korvel {

namespace {

QString entryLine(int number, const QString& device) {
    return QStringLiteral("COM%1=%2").arg(number).arg(device);
}

const QString newFileHeader =
    QStringLiteral("# The device each entry of the port list opens; File > Ports edits it.\n"
                   "# An entry not named here takes the next serial port found.");

} // namespace

QString withPortNames(const QString& text, const PortNames& names) {
    auto named = [&](int number) {
        const auto found = names.find(number);
        return found == names.end() ? QString() : found->second.trimmed();
    };
    QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast(); // the final line end
    if (lines.isEmpty()) lines << newFileHeader;

    QStringList out;
    std::set<int> written;
    for (const QString& line : lines) {
        const int number = PortMap::entryOfLine(line);
        if (number == 0) {
            out << line;
            continue;
        }
        if (!written.insert(number).second) continue;
        if (const QString device = named(number); !device.isEmpty())
            out << entryLine(number, device);
    }
    for (int number = PortMap::firstPort; number <= PortMap::lastPort; ++number)
        if (const QString device = named(number); !device.isEmpty() && !written.count(number))
            out << entryLine(number, device);
    return out.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

bool savePortNames(const QString& file, const PortNames& names) {
    QString old;
    if (QFile in(file); in.exists()) {
        if (!in.open(QIODevice::ReadOnly)) return false; // it would lose the user's lines
        old = QString::fromUtf8(in.readAll());
    }
    if (!QDir().mkpath(QFileInfo(file).absolutePath())) return false;
    const QByteArray content = withPortNames(old, names).toUtf8();
    return replaceFileAtomically(QFile::encodeName(file).toStdString(),
                                 std::string_view(content.constData(), content.size()));
}

} // namespace korvel
