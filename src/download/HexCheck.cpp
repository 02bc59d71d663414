// The Intel HEX check a data file passes before the port is touched: the
// bootloader finds a damaged record only when earlier pages are already
// written, leaving the target half-flashed.
#include "HexCheck.h"

#include "DataLines.h"
#include "HexLine.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <limits>

namespace korvel {

namespace {

// The download counts a file's lines in a 16-bit counter: a file with more
// lines than that fails once the port is open.
constexpr int mostLines = std::numeric_limits<std::int16_t>::max();

constexpr int lastType = 0x05;
// The byte count each record type other than data needs: end of file,
// extended segment address, start segment address, extended linear address,
// start linear address.
constexpr std::array<int, lastType + 1> countForType{-1, 0, 2, 4, 2, 4};

std::string hex2(int value) {
    char text[3];
    std::snprintf(text, sizeof text, "%02X", value & 0xFF);
    return text;
}

// "0x7C00": at least four digits, as addresses of these chips read.
std::string address(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(value));
    return text;
}

std::string kibibytes(std::uint32_t bytes) {
    return bytes % 1024 == 0 ? std::to_string(bytes / 1024) + " KiB"
                             : std::to_string(bytes) + " bytes";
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
    if (isEndOfFileRecord(text)) anyEndRecord_ = true;
    if (isDataRecord(text)) anyDataRecord_ = true;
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
        if (hexDigitValue(text[i]) < 0)
            return problem("character " + std::to_string(i + 1) +
                           " is not a hex digit; a record holds only hex digits after its \":\"");
    if (text.size() < shortestRecord)
        return problem("the record has " + std::to_string(text.size()) +
                       " characters; the shortest record has " + std::to_string(shortestRecord));
    const int count = hexByteAt(text, 1);
    const std::size_t length = shortestRecord + 2 * static_cast<std::size_t>(count);
    if (text.size() != length)
        return problem("the record has " + std::to_string(text.size()) +
                       " characters; its byte count " + hex2(count) + " needs " +
                       std::to_string(length));

    int sum = 0;
    for (std::size_t i = 1; i + 2 < text.size(); i += 2)
        sum += hexByteAt(text, i);
    const int needed = (0x100 - (sum & 0xFF)) & 0xFF;
    const int checksum = hexByteAt(text, text.size() - 2);
    if (checksum != needed)
        return problem("the checksum is " + hex2(checksum) + "; the record needs " + hex2(needed));

    const int type = hexByteAt(text, 7);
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
        return;
    }
    // The 16-bit word at a byte position of the record: an address or its offset.
    const auto word = [text](std::size_t position) {
        return static_cast<std::uint32_t>(hexByteAt(text, position) << 8 |
                                          hexByteAt(text, position + 2));
    };
    switch (type) {
    case dataRecordType:
        if (destination_ && count > 0)
            checkDestination(addressBase_ + word(3), static_cast<std::uint32_t>(count));
        break;
    case endOfFileRecordType:
        endRecordLine_ = lineNumber_;
        break;
    case extendedSegmentRecordType:
        addressBase_ = word(9) << 4;
        break;
    case extendedLinearRecordType:
        addressBase_ = word(9) << 16;
        break;
    }
}

// Where our bootloader refuses a record, and why, for the chip the file is for.
void HexChecker::checkDestination(std::uint32_t first, std::uint32_t count) {
    const ChipMemories& chip = destination_->chip;
    const std::uint32_t last = first + count - 1;
    const std::string writes = "the record writes " + address(first) + " to " + address(last);
    const std::string name(chip.name);
    if (destination_->memory == HexDestination::Memory::Flash) {
        if (last >= chip.flashSize)
            problem(writes + ", beyond the " + kibibytes(chip.flashSize) + " of flash of the " +
                    name + " (up to " + address(chip.flashSize - 1) + ")");
        else if (last >= chip.bootSectionStart)
            problem(writes + ", into the bootloader's section at " +
                    address(chip.bootSectionStart) + " of the " + name +
                    "; the bootloader never writes there and refuses the record");
        return;
    }
    if (last >= chip.eepromSize)
        problem(writes + ", beyond the " + kibibytes(chip.eepromSize) + " of EEPROM of the " +
                name + " (up to " + address(chip.eepromSize - 1) + ")");
}

void HexChecker::lineTooLong() {
    lineTooLong_ = true;
    problems_.push_back({0, "line " + std::to_string(lineNumber_ + 1) + " is longer than " +
                                kibibytes(static_cast<std::uint32_t>(maxLineLength))});
}

HexFileCheck HexChecker::finish() {
    if (lineTooLong_)
        return HexFileCheck{false, std::move(problems_), anyEndRecord_, true, anyDataRecord_};
    if (!anyRecord_)
        problems_.push_back(
            {0, "the file holds no records; an Intel HEX file ends with an end-of-file record"});
    else if (endRecordLine_ == 0)
        problem("the file ends without an end-of-file record; it needs one as its last record");
    else if (memory_ == HexMemory::Flash && !anyDataRecord_)
        // What avr-objcopy writes as the .eep of a program without EEPROM data:
        // sent as the application, it would leave the old one half-replaced.
        problems_.push_back({0, "the flash file holds no data records; is it the EEPROM file?"});
    return HexFileCheck{anyRecord_ && allRecords_, std::move(problems_), anyEndRecord_, false,
                        anyDataRecord_};
}

namespace {

HexFileCheck checkWith(const std::string& path, HexChecker checker) {
    DataFileLines file(path);
    std::string line;
    try {
        while (file.next(line))
            checker.line(line);
    } catch (const LineTooLong&) {
        checker.lineTooLong();
    }
    return checker.finish();
}

} // namespace

HexFileCheck checkHexFile(const std::string& path) {
    return checkWith(path, HexChecker());
}

HexFileCheck checkHexFile(const std::string& path, HexMemory memory) {
    return checkWith(path, HexChecker(memory));
}

HexFileCheck checkHexFile(const std::string& path, const HexDestination& destination) {
    return checkWith(path, HexChecker(destination));
}

std::string describeHexProblem(const std::string& fileName, const HexProblem& problem) {
    const std::string place =
        problem.line > 0 ? ", line " + std::to_string(problem.line) + ": " : ": ";
    const bool question = !problem.what.empty() && problem.what.back() == '?';
    return fileName + place + problem.what + (question ? "" : ".");
}

} // namespace korvel
