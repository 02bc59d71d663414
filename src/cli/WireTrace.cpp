#include "WireTrace.h"

#include "JsonLines.h"
#include "Markers.h"

#include <utility>

namespace korvel::cli {

namespace {

// What a received verdict byte means; none for other bytes.
const char* verdictMeaning(char byte) {
    static constexpr std::pair<char, const char*> meanings[] = {
        {marker::lineAck, "line accepted"},
        {marker::checksumFail, "checksum error"},
        {marker::flashWriteFail, "write failed"},
        {marker::endMarker, "end of file"},
        {marker::successMarker, "file written"}};
    for (const auto& [verdict, meaning] : meanings)
        if (byte == verdict) return meaning;
    return nullptr;
}

// "[line accepted]" when every byte of a received chunk is a verdict.
std::string meaningOf(std::string_view bytes) {
    std::string meaning;
    for (const char byte : bytes) {
        const char* one = verdictMeaning(byte);
        if (!one) return {};
        meaning += (meaning.empty() ? "" : ", ") + std::string(one);
    }
    return meaning.empty() ? meaning : " [" + meaning + "]";
}

} // namespace

std::string traceLine(double seconds, std::string_view port, Direction direction,
                      std::string_view bytes) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string line = decimal(seconds, 6) + " ";
    line += jsonEscaped(port); // a line break in a port name must not end the line
    line += direction == Direction::Sent ? " TX " : " RX ";
    std::string printable;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (i > 0) line += ' ';
        line += hex[byte >> 4];
        line += hex[byte & 0xF];
        printable += byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '.';
    }
    line += " |" + printable + "|";
    if (direction == Direction::Received) line += meaningOf(bytes);
    return line;
}

void TraceFile::record(std::string_view port, Direction direction, std::string_view bytes) {
    if (bytes.empty()) return;
    const std::lock_guard lock(mutex_);
    writer_.put(Output::Trace, traceLine(secondsSince(start_), port, direction, bytes) + "\n");
}

std::string TracedLink::read() {
    std::string bytes = link_.read();
    trace_.record(port_, Direction::Received, bytes);
    return bytes;
}

void TracedLink::write(std::string_view bytes) {
    link_.write(bytes);
    trace_.record(port_, Direction::Sent, bytes);
}

} // namespace korvel::cli
