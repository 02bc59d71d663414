/*
 * Turns raw data-file lines into record text: a leading byte order mark, surrounding blanks and
 * trailing Ctrl-Z marks are dropped, and only from lines that are empty or records. DataFileLines
 * feeds each line it reads through dataLineText.
 */
#include "DataLines.h"

namespace korvel {

namespace {

constexpr char recordStart = ':';
constexpr char endOfFileMark = 0x1A; // Ctrl-Z
constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view blanks = " \t";

std::string_view withoutBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    // Example: "  :00\t" has first 2 and last 4, so the substring has length 3 and gives ":00".
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

bool emptyOrRecord(std::string_view text) {
    return text.empty() || text.front() == recordStart;
}

} // namespace

std::string_view dataLineText(std::string_view line, bool firstLine, bool lastLine) {
    if (firstLine && line.starts_with(byteOrderMark)) line.remove_prefix(byteOrderMark.size());
    if (lastLine) {
        std::string_view beforeMark = line;
        while (!beforeMark.empty() && beforeMark.back() == endOfFileMark)
            beforeMark.remove_suffix(1);
        // The marks are dropped only when what stays is empty or a record; otherwise the last line
        // keeps them.
        if (emptyOrRecord(withoutBlanks(beforeMark))) line = beforeMark;
    }
    const std::string_view text = withoutBlanks(line);
    return emptyOrRecord(text) ? text : line;
}

DataFileLines::DataFileLines(const std::string& path) : file_(path) {}

bool DataFileLines::next(std::string& text) {
    if (file_.atEnd()) return false;
    file_.readLine(line_);
    // Checking atEnd after the read marks the line just read as the last one.
    text = dataLineText(line_, firstLine_, file_.atEnd());
    firstLine_ = false;
    return true;
}

void DataFileLines::rewind() {
    file_.rewind();
    firstLine_ = true;
}

} // namespace korvel
