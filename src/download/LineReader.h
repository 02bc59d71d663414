#pragma once

#include <cstddef>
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

// A line longer than maxLineLength: the file is readable, but not as lines.
class LineTooLong : public FileError {
public:
    LineTooLong() : FileError("a line is longer than the file may hold") {}
};

// A control package file that is readable but not a package; what() says
// where and why, in words for the user.
class PackageFileError : public FileError {
public:
    using FileError::FileError;
};

// The longest line a data or control package file may hold. An Intel HEX
// record is at most 521 characters; the room above that is generous, and the
// bound keeps a file that never ends a line (or never ends) from filling memory.
inline constexpr std::size_t maxLineLength = 64 * 1024;

// Reads one line by the text-line rules: a line ends at CR, CR LF or LF alone,
// the terminator is not part of it, and a final terminator is not followed by an
// empty line. Returns false when `in` is already at its end. A line longer than
// `maxLength` throws LineTooLong.
bool readTextLine(std::streambuf& in, std::string& line, std::size_t maxLength = maxLineLength);

// A regular text file read line by line, as 8-bit characters. Anything else
// (a folder, a FIFO, a device) is refused before it is opened: a FIFO would
// block the open, a device such as /dev/zero would never end.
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
