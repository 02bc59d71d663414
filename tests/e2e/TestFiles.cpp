/*
 * Helpers that write and read files for the tests, check that lines of printed output appear in
 * order, count occurrences of a text, and join a fixture's HEX records. Output is split into lines
 * at '\n' before lines are matched.
 */
#include "TestFiles.h"

#include <QFile>
#include <algorithm>
#include <sstream>

namespace {

std::vector<std::string> outputLines(const std::string& output) {
    // std::getline leaves any '\r' on the line, and a trailing newline adds no empty line.
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

bool lineMatches(const std::string& line, const std::string& expected) {
    // rfind(prefix, 0) == 0 tests whether the line starts with the prefix; "*" alone matches any
    // line.
    if (!expected.empty() && expected.back() == '*')
        return line.rfind(expected.substr(0, expected.size() - 1), 0) == 0;
    return line == expected;
}

} // namespace

void writeFile(const QString& path, const std::string& bytes) {
    QFile file(path);
    // ASSERT_TRUE returns from writeFile when the open fails; QFile's destructor closes the file.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

std::string readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll().toStdString();
}

Bytes readImage(const QString& path) {
    const auto bytes = readFile(path);
    return Bytes(bytes.begin(), bytes.end());
}

::testing::AssertionResult containsInOrder(const std::string& output,
                                           const std::vector<std::string>& expected) {
    const auto lines = outputLines(output);
    auto at = lines.begin();
    for (const auto& want : expected) {
        // Each search starts after the line matched last, so two equal expected lines need two
        // separate lines.
        at = std::find_if(at, lines.end(),
                          [&](const auto& line) { return lineMatches(line, want); });
        if (at == lines.end())
            return ::testing::AssertionFailure() << "missing, or out of order: \"" << want << "\"";
        ++at;
    }
    return ::testing::AssertionSuccess();
}

std::string repeat(const std::string& text, int times) {
    std::string result;
    for (int i = 0; i < times; ++i)
        result += text;
    return result;
}

std::size_t occurrences(const std::string& output, const std::string& text) {
    std::size_t found = 0;
    // The search resumes after each match, so matches do not overlap: "aa" is found once in "aaa".
    for (auto at = output.find(text); !text.empty() && at != std::string::npos;
         at = output.find(text, at + text.size()))
        ++found;
    return found;
}

std::string records(const HexFixture& hex, std::size_t first, std::size_t last) {
    std::string result;
    // Numbers are 1-based and inclusive; last < first gives an empty string, and a number outside
    // 1..size makes at() throw std::out_of_range.
    for (auto n = first; n <= last; ++n)
        result += hex.records.at(n - 1);
    return result;
}
