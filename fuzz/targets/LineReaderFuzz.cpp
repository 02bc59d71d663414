// Line reading, as data files and the control package are read: the engine's
// lines must be exactly the lines of the text-line rules, from memory and from
// a real file alike, and reading past the end must fail.

#include "FuzzCheck.h"
#include "FuzzEntry.h"
#include "LineReader.h"
#include "ReferenceLines.h"
#include "TempFolder.h"

#include <sstream>
#include <string>
#include <vector>

namespace korvel::fuzz {
namespace {

std::vector<std::string> linesFromMemory(const std::string& text) {
    std::stringbuf buffer(text, std::ios::in);
    std::vector<std::string> lines;
    std::string line = "left over from before"; // must be replaced, not appended to
    while (readTextLine(buffer, line))
        lines.push_back(line);
    FUZZ_CHECK(line.empty());
    FUZZ_CHECK(!readTextLine(buffer, line)); // the end stays the end
    return lines;
}

void checkFileReading(const std::string& path, const std::vector<std::string>& expected) {
    LineReader reader(path);
    std::string line;
    for (const auto& wanted : expected) {
        FUZZ_CHECK(!reader.atEnd());
        reader.readLine(line);
        FUZZ_CHECK(line == wanted);
    }
    FUZZ_CHECK(reader.atEnd());
    bool failedAtEnd = false;
    try {
        reader.readLine();
    } catch (const FileError&) {
        failedAtEnd = true;
    }
    FUZZ_CHECK(failedAtEnd);

    // A transfer that is retried starts the same file again from its first line.
    reader.rewind();
    if (!expected.empty()) FUZZ_CHECK(reader.readLine() == expected.front());
    FUZZ_CHECK(reader.atEnd() == (expected.size() <= 1));
}

} // namespace
} // namespace korvel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace korvel::fuzz;
    static const korvel::testing::TempFolder folder;
    const std::string text(reinterpret_cast<const char*>(data), size);

    const auto expected = referenceLines(text);
    const auto lines = linesFromMemory(text);
    FUZZ_CHECK(lines == expected);
    for (const auto& line : lines)
        FUZZ_CHECK(line.find_first_of("\r\n") == std::string::npos);

    checkFileReading(folder.write("lines.txt", text), expected);
    return 0;
}
