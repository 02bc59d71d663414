/*
 * Rewrites the port map file's text to name given entries while keeping every other byte.
 * storedLines splits the bytes into content and line end so that joining them again gives the same
 * text; withPortNames compares each wanted entry with a parse of the old text, rewrites or drops
 * the lines of changed entries and appends entries that have no line. savePortNames reads the old
 * file, runs withPortNames on it and replaces the file atomically.
 */
#include "PortMapFile.h"

#include "AtomicFile.h"
#include "PortMap.h"
#include "PortMapRead.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <set>
#include <vector>

namespace korvel {

namespace {

// One line of the file as stored: its bytes and the line end that follows
// them ("\r\n", "\r", "\n", or nothing for a last line without one).
struct StoredLine {
    QByteArray content;
    QByteArray end;
};

std::vector<StoredLine> storedLines(const QByteArray& text) {
    std::vector<StoredLine> lines;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype stop = start;
        while (stop < text.size() && text[stop] != '\r' && text[stop] != '\n')
            ++stop;
        qsizetype next = stop;
        // "\r\n" is one line end of two bytes, a lone '\r' or '\n' one byte: "a\r\nb" gives {"a",
        // "\r\n"} and {"b", ""}; a final line end makes no empty last line.
        if (next < text.size()) next += text.mid(stop, 2) == "\r\n" ? 2 : 1;
        lines.push_back({text.mid(start, stop - start), text.mid(stop, next - stop)});
        start = next;
    }
    return lines;
}

// New lines follow the file's first line end, so a CRLF file stays CRLF.
QByteArray lineEndOf(const std::vector<StoredLine>& lines) {
    for (const StoredLine& line : lines)
        if (!line.end.isEmpty()) return line.end;
    // Text with no line end at all, empty or a single unterminated line, gets "\n".
    return "\n";
}

QByteArray entryLine(int number, const PortEntry& entry) {
    QString line = QStringLiteral("COM%1=%2").arg(number).arg(entry.device);
    if (entry.reset != ResetLines::None)
        line += QStringLiteral(" reset=") + QString::fromUtf8(resetLinesName(entry.reset));
    return line.toUtf8();
}

const QByteArray newFileHeader[] = {
    "# The device each entry of the port list opens; File > Ports edits it.",
    "# An entry not named here takes the next serial port found."};

} // namespace

QByteArray withPortNames(const QByteArray& text, const PortNames& names) {
    auto wanted = [&](int number) {
        const auto found = names.find(number);
        // A blank device counts as none, with no reset, so the entry is left to the default order.
        if (found == names.end() || found->second.device.trimmed().isEmpty()) return PortEntry{};
        return PortEntry{found->second.device.trimmed(), found->second.reset};
    };
    const PortMap before = PortMap::parse(QString::fromUtf8(text));
    auto unchanged = [&](int number) {
        const PortEntry entry = wanted(number);
        // An entry neither wanted nor named counts as unchanged too, since empty devices and None
        // resets compare equal.
        return entry.device == before.namedDevice(number) && entry.reset == before.resetFor(number);
    };

    std::vector<StoredLine> lines = storedLines(text);
    const QByteArray lineEnd = lineEndOf(lines);
    // Only an empty text gets the header, and then lineEnd is "\n".
    if (lines.empty())
        for (const QByteArray& header : newFileHeader)
            lines.push_back({header, lineEnd});

    std::vector<StoredLine> out;
    std::set<int> written;
    for (const StoredLine& line : lines) {
        const int number = PortMap::entryOfLine(QString::fromUtf8(line.content));
        if (number == 0 || unchanged(number)) {
            out.push_back(line);
            continue;
        }
        // Only a changed entry's first line is rewritten; its later lines drop out, and the number
        // also keeps the loop below from appending it.
        if (!written.insert(number).second) continue;
        // With no wanted device the line goes, leaving the entry to the default order.
        if (const PortEntry entry = wanted(number); !entry.device.isEmpty())
            out.push_back({entryLine(number, entry), line.end});
    }
    for (int number = PortMap::firstPort; number <= PortMap::lastPort; ++number) {
        const PortEntry entry = wanted(number);
        if (entry.device.isEmpty() || unchanged(number) || written.count(number)) continue;
        // A last stored line without a line end gets one first, or the new entry would run on in
        // it: "COM1=/dev/a" plus COM2 gives "COM1=/dev/a\nCOM2=/dev/b\n".
        if (!out.empty() && out.back().end.isEmpty()) out.back().end = lineEnd;
        out.push_back({entryLine(number, entry), lineEnd});
    }

    QByteArray result;
    for (const StoredLine& line : out)
        result += line.content + line.end;
    return result;
}

std::optional<QString> savePortNames(const QString& file, const PortNames& names) {
    const PortMapFileRead old = readPortMapFile(file);
    // A file readPortMapFile refuses is never rewritten; its reason is returned as the save's.
    if (!old.notRead.isEmpty()) return old.notRead;
    if (!QDir().mkpath(QFileInfo(file).absolutePath()))
        return QStringLiteral("its folder could not be made");
    const QByteArray content = withPortNames(old.bytes, names);
    if (!replaceFileAtomically(QFile::encodeName(file).toStdString(),
                               std::string_view(content.constData(), content.size())))
        return QStringLiteral("it could not be written");
    return std::nullopt;
}

} // namespace korvel
