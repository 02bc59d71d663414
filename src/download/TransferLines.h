#pragma once

#include "DataLines.h"

#include <cstddef>
#include <string>
#include <vector>

namespace korvel {

// The lines one data file's transfer counts and then sends, empty ones among
// them (counted, never sent). Nothing after a file's first end-of-file record
// is among them: the bootloader ends the file there, and whatever followed
// would go into the next file's memory (or to the application it starts).
class TransferLines {
public:
    virtual ~TransferLines() = default;
    virtual bool next(std::string& line) = 0; // false after the last line
    virtual void rewind() = 0;
};

// The file's own lines, read as they are sent.
class FileTransferLines : public TransferLines {
public:
    explicit FileTransferLines(const std::string& path) : lines_(path) {}
    bool next(std::string& line) override;
    void rewind() override;

private:
    DataFileLines lines_;
    bool ended_ = false; // the end-of-file record has been read
};

// Lines made before the transfer starts (the merged records).
class PreparedTransferLines : public TransferLines {
public:
    explicit PreparedTransferLines(std::vector<std::string> lines) : lines_(std::move(lines)) {}
    bool next(std::string& line) override;
    void rewind() override { next_ = 0; }

private:
    std::vector<std::string> lines_;
    std::size_t next_ = 0;
};

// Every line of `source` that is not empty, from where it stands to its end.
std::vector<std::string> nonEmptyLines(TransferLines& source);

} // namespace korvel
