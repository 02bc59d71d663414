#include "SettingsFormat.h"

#include <charconv>
#include <cmath>
#include <optional>

namespace korvel {

namespace {

constexpr std::string_view hexCheckOff = "hex-check=off";

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}
bool isLineEnd(char c) {
    return c == '\r' || c == '\n';
}
bool isSeparator(char c) {
    return c == ',' || isLineEnd(c);
}

// Walks the settings text item by item.
class ItemReader {
public:
    explicit ItemReader(std::string_view text) : text_(text) {}

    std::string readText() {
        startItem();
        if (text_[pos_] != '"') return trimmedRaw();
        const auto close = text_.find('"', pos_ + 1);
        if (close == std::string_view::npos)
            throw SettingsFormatError("unterminated quoted text in settings");
        std::string value(text_.substr(pos_ + 1, close - pos_ - 1));
        pos_ = close + 1;
        skipPastSeparator(); // anything between the closing quote and the separator is dropped
        return value;
    }

    // An item that is not a number reads as 0; a fraction rounds to the nearest
    // whole number, as assigning it to a list position would.
    int readNumber() {
        startItem();
        const std::string item = trimmedRaw();
        const char* first = item.data();
        const char* last = item.data() + item.size();
        if (first != last && *first == '+') ++first;
        double value = 0.0;
        if (std::from_chars(first, last, value).ec != std::errc{}) return 0;
        if (!std::isfinite(value) || value < -1e6 || value > 1e6) return outOfAnyList;
        return static_cast<int>(std::nearbyint(value));
    }

    // The next item up to its separator, quotes and all, or nothing when only
    // blanks and line ends are left. Never fails: it reads what older files
    // never held.
    std::optional<std::string> readOptional() {
        while (pos_ < text_.size() && (isBlank(text_[pos_]) || isLineEnd(text_[pos_])))
            ++pos_;
        if (pos_ >= text_.size()) return std::nullopt;
        return trimmedRaw();
    }

    static constexpr int outOfAnyList = -1000000;

private:
    void startItem() {
        while (pos_ < text_.size() && isBlank(text_[pos_]))
            ++pos_;
        if (pos_ >= text_.size()) throw SettingsFormatError("settings end too early");
    }

    // The item up to the next separator, without trailing blanks.
    std::string trimmedRaw() {
        const auto start = pos_;
        while (pos_ < text_.size() && !isSeparator(text_[pos_]))
            ++pos_;
        auto end = pos_;
        while (end > start && isBlank(text_[end - 1]))
            --end;
        std::string value(text_.substr(start, end - start));
        consumeSeparator();
        return value;
    }

    void skipPastSeparator() {
        while (pos_ < text_.size() && !isSeparator(text_[pos_]))
            ++pos_;
        consumeSeparator();
    }

    void consumeSeparator() {
        if (pos_ >= text_.size()) return;
        const char c = text_[pos_++];
        if (c == '\r' && pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

int checkedPosition(int position, int listSize, const char* listName) {
    if (position < SettingsValues::noChoice || position >= listSize)
        throw SettingsFormatError(std::string(listName) + " list has no entry " +
                                  std::to_string(position));
    return position;
}

std::string quoted(const std::string& text) {
    for (const char c : text)
        if (c == '"' || isLineEnd(c))
            throw SettingsFormatError("a file name with a double quote or line break cannot be "
                                      "stored in the settings file");
    return '"' + text + '"';
}

} // namespace

SettingsValues parseSettings(std::string_view text) {
    ItemReader reader(text);
    SettingsValues values;
    values.portPosition =
        checkedPosition(reader.readNumber(), SettingsValues::portListSize, "port");
    values.speedPosition =
        checkedPosition(reader.readNumber(), SettingsValues::speedListSize, "speed");
    values.applicationFile = reader.readText();
    values.eepromFile = reader.readText();
    values.controlPackageFile = reader.readText();
    if (const auto sixth = reader.readOptional())
        values.checkHexFiles = !equalIgnoringCase(*sixth, hexCheckOff);
    return values;
}

std::string formatSettings(const SettingsValues& values) {
    const char* lineEnd = "\r\n";
    return std::to_string(values.portPosition) + lineEnd + std::to_string(values.speedPosition) +
           lineEnd + quoted(values.applicationFile) + lineEnd + quoted(values.eepromFile) +
           lineEnd + quoted(values.controlPackageFile) + lineEnd +
           (values.checkHexFiles ? std::string() : std::string(hexCheckOff) + lineEnd);
}

} // namespace korvel
