#include "LineReader.h"

#include <filesystem>

namespace korvel {

namespace {
constexpr auto eof = std::char_traits<char>::eof();
constexpr char cr = '\r';
constexpr char lf = '\n';
} // namespace

bool readTextLine(std::streambuf& in, std::string& line, std::size_t maxLength) {
    line.clear();
    auto c = in.sbumpc();
    if (c == eof) return false;
    while (c != eof) {
        if (c == lf) break;
        if (c == cr) {
            if (in.sgetc() == lf) in.sbumpc();
            break;
        }
        if (line.size() == maxLength) throw LineTooLong();
        line.push_back(static_cast<char>(c));
        c = in.sbumpc();
    }
    return true;
}

LineReader::LineReader(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec) ||
        !file_.open(path, std::ios::in | std::ios::binary))
        throw FileError("cannot open " + path);
}

bool LineReader::atEnd() {
    return file_.sgetc() == eof;
}

std::string LineReader::readLine() {
    std::string line;
    readLine(line);
    return line;
}

void LineReader::readLine(std::string& line) {
    if (!readTextLine(file_, line)) throw FileError("read past the end of the file");
}

void LineReader::rewind() {
    if (file_.pubseekpos(0, std::ios::in) != std::streampos(0))
        throw FileError("cannot go back to the start of the file");
}

} // namespace korvel
