#pragma once

#include <fstream>
#include <stdexcept>
#include <streambuf>
#include <string>

namespace korvel {

// A file that cannot be opened or read, or a read past its end.
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads one line by the text-line rules: a line ends at CR, CR LF or LF alone,
// the terminator is not part of it, and a final terminator is not followed by an
// empty line. Returns false when `in` is already at its end.
bool readTextLine(std::streambuf& in, std::string& line);

// A text file read line by line, as 8-bit characters.
class LineReader {
public:
    explicit LineReader(const std::string& path); // throws FileError
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    bool atEnd();
    std::string readLine();           // throws FileError at the end of the file
    void readLine(std::string& line); // the same, reusing the caller's buffer
    void rewind();

private:
    std::filebuf file_;
};

} // namespace korvel
