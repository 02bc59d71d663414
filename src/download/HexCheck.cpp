// The Intel HEX check a data file passes before the port is touched: the
// bootloader finds a damaged record only when earlier pages are already
// written, leaving the target half-flashed.
#include "HexCheck.h"

#include "LineReader.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <limits>

namespace korvel {

namespace {

// The download counts a file's lines in a 16-bit counter: a file with more
// lines than that fails once the port is open.
constexpr int mostLines = std::numeric_limits<std::int16_t>::max();

constexpr std::size_t shortestRecord = 11; // ':', count, address, type, checksum
constexpr int endOfFileType = 0x01;
constexpr int lastType = 0x05;
// The byte count each record type other than data needs: end of file,
// extended segment address, start segment address, extended linear address,
// start linear address.
constexpr std::array<int, lastType + 1> countForType{-1, 0, 2, 4, 2, 4};

int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

int byteAt(std::string_view record, std::size_t position) {
    return digitValue(record[position]) * 16 + digitValue(record[position + 1]);
}

std::string hex2(int value) {
    char text[3];
    std::snprintf(text, sizeof text, "%02X", value & 0xFF);
    return text;
}

std::string thousands(int value) {
    const std::string digits = std::to_string(value);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

} // namespace

void HexChecker::problem(std::string what) {
    problems_.push_back({lineNumber_, std::move(what)});
}

void HexChecker::line(std::string_view text) {
    ++lineNumber_;
    if (lineNumber_ == mostLines + 1)
        problem("the file has " + thousands(mostLines + 1) + " lines or more; at most " +
                thousands(mostLines) + " can be sent");
    if (text.empty()) return;
    if (text.front() != ':') {
        // One such line says the file is no Intel HEX; more would say nothing new.
        if (allRecords_) problem("the line is not a record; a record starts with \":\"");
        allRecords_ = false;
        return;
    }
    anyRecord_ = true;
    checkRecord(text);
}

// The first problem of one record, the record's own form before its place.
void HexChecker::checkRecord(std::string_view text) {
    for (std::size_t i = 1; i < text.size(); ++i)
        if (digitValue(text[i]) < 0)
            return problem("character " + std::to_string(i + 1) +
                           " is not a hex digit; a record holds only hex digits after its \":\"");
    if (text.size() < shortestRecord)
        return problem("the record has " + std::to_string(text.size()) +
                       " characters; the shortest record has " + std::to_string(shortestRecord));
    const int count = byteAt(text, 1);
    const std::size_t length = shortestRecord + 2 * static_cast<std::size_t>(count);
    if (text.size() != length)
        return problem("the record has " + std::to_string(text.size()) +
                       " characters; its byte count " + hex2(count) + " needs " +
                       std::to_string(length));

    int sum = 0;
    for (std::size_t i = 1; i + 2 < text.size(); i += 2)
        sum += byteAt(text, i);
    const int needed = (0x100 - (sum & 0xFF)) & 0xFF;
    const int checksum = byteAt(text, text.size() - 2);
    if (checksum != needed)
        return problem("the checksum is " + hex2(checksum) + "; the record needs " + hex2(needed));

    const int type = byteAt(text, 7);
    if (type > lastType)
        return problem("the record type is " + hex2(type) + "; the types are 00 to 05");
    if (type != 0 && count != countForType[static_cast<std::size_t>(type)])
        return problem("a type " + hex2(type) + " record has byte count " + hex2(count) +
                       "; it needs " + hex2(countForType[static_cast<std::size_t>(type)]));

    if (endRecordLine_ != 0) {
        if (!afterEndReported_)
            problem("a record follows the end-of-file record of line " +
                    std::to_string(endRecordLine_) + "; nothing may follow it");
        afterEndReported_ = true;
    } else if (type == endOfFileType) {
        endRecordLine_ = lineNumber_;
    }
}

HexFileCheck HexChecker::finish() {
    if (!anyRecord_)
        problems_.push_back(
            {0, "the file holds no records; an Intel HEX file ends with an end-of-file record"});
    else if (endRecordLine_ == 0)
        problem("the file ends without an end-of-file record; it needs one as its last record");
    return HexFileCheck{anyRecord_ && allRecords_, std::move(problems_)};
}

HexFileCheck checkHexFile(const std::string& path) {
    LineReader file(path);
    HexChecker checker;
    std::string line;
    while (!file.atEnd()) {
        file.readLine(line);
        checker.line(line);
    }
    return checker.finish();
}

std::string describeHexProblem(const std::string& fileName, const HexProblem& problem) {
    const std::string place =
        problem.line > 0 ? ", line " + std::to_string(problem.line) + ": " : ": ";
    return fileName + place + problem.what + ".";
}

} // namespace korvel
