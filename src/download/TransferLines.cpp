#include "TransferLines.h"

#include "HexLine.h"

namespace korvel {

bool FileTransferLines::next(std::string& line) {
    if (ended_ || !lines_.next(line)) return false;
    ended_ = isEndOfFileRecord(line);
    return true;
}

void FileTransferLines::rewind() {
    lines_.rewind();
    ended_ = false;
}

bool PreparedTransferLines::next(std::string& line) {
    if (next_ == lines_.size()) return false;
    line = lines_[next_++];
    return true;
}

std::vector<std::string> nonEmptyLines(TransferLines& source) {
    std::vector<std::string> lines;
    for (std::string line; source.next(line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

} // namespace korvel
