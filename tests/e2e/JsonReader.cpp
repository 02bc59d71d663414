/*
 * Parses JSON text by recursive descent into the header's Json variant. An anonymous Reader walks
 * one string with a single cursor, and each production method consumes its own text and returns
 * its value. Any mismatch throws runtime_error naming the offset and the whole text. parseJson
 * requires one value to fill its text; parseJsonLines applies that to each line, so an empty line
 * throws.
 */
#include "JsonReader.h"

#include <cstdlib>
#include <sstream>

namespace {

class Reader {
public:
    explicit Reader(const std::string& text) : text_(text) {}

    // Blanks may trail the value but nothing else may: "1 2" stops after the 1 and fails at offset
    // 2.
    Json whole() {
        Json json = value();
        skipBlanks();
        if (at_ != text_.size()) fail("text after the value");
        return json;
    }

private:
    [[noreturn]] void fail(const std::string& what) const {
        throw std::runtime_error("JSON: " + what + " at " + std::to_string(at_) + " in " + text_);
    }
    void skipBlanks() {
        while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_])))
            ++at_;
    }
    char peek() {
        skipBlanks();
        if (at_ >= text_.size()) fail("unexpected end");
        return text_[at_];
    }
    void expect(char c) {
        if (peek() != c) fail(std::string("expected ") + c);
        ++at_;
    }
    bool literal(const char* word) {
        const std::string w = word;
        // Matches only the exact word at the cursor; a shorter tail such as "nul" compares unequal
        // and falls through to strtod, which reports "not a value".
        if (text_.compare(at_, w.size(), w) != 0) return false;
        at_ += w.size();
        return true;
    }

    Json value() {
        const char c = peek();
        if (c == '{') return {object()};
        if (c == '[') return {array()};
        if (c == '"') return {string()};
        if (literal("null")) return {nullptr};
        if (literal("true")) return {true};
        if (literal("false")) return {false};
        const char* begin = text_.c_str() + at_;
        char* end = nullptr;
        const double number = std::strtod(begin, &end);
        if (end == begin) fail("not a value");
        // end - begin is the count of characters strtod consumed: "12.5," advances the cursor by 4
        // and leaves the comma for the caller.
        at_ += static_cast<std::size_t>(end - begin);
        return {number};
    }
    Json::Object object() {
        Json::Object object;
        expect('{');
        // The comma operator steps past the closing brace and then returns the object, so "{}"
        // gives an empty map.
        if (peek() == '}') return ++at_, object;
        for (;;) {
            std::string key = string();
            expect(':');
            // emplace returns false for a key that is already present, so a repeated key throws
            // rather than keeping either value.
            if (!object.emplace(key, value()).second) fail("key twice: " + key);
            if (peek() == '}') return ++at_, object;
            expect(',');
        }
    }
    Json::Array array() {
        Json::Array array;
        expect('[');
        if (peek() == ']') return ++at_, array;
        for (;;) {
            array.push_back(value());
            if (peek() == ']') return ++at_, array;
            expect(',');
        }
    }
    std::string string() {
        expect('"');
        std::string text;
        for (;;) {
            if (at_ >= text_.size()) fail("unterminated string");
            const char c = text_[at_++];
            if (c == '"') return text;
            if (static_cast<unsigned char>(c) < 0x20) fail("control character in a string");
            if (c != '\\') {
                text += c;
                continue;
            }
            const char e = text_.at(at_++);
            switch (e) {
            case '"':
            case '\\':
            case '/':
                text += e;
                break;
            case 'n':
                text += '\n';
                break;
            case 'r':
                text += '\r';
                break;
            case 't':
                text += '\t';
                break;
            case 'b':
                text += '\b';
                break;
            case 'f':
                text += '\f';
                break;
            case 'u': {
                const unsigned long code = std::stoul(text_.substr(at_, 4), nullptr, 16);
                at_ += 4;
                if (code > 0xFF) fail("a character beyond Latin-1");
                text += static_cast<char>(code);
                break;
            }
            default:
                fail("unknown escape");
            }
        }
    }

    // A reference to the caller's string: parseJson builds and uses the Reader in one expression,
    // so the text outlives it.
    const std::string& text_;
    std::size_t at_ = 0;
};

} // namespace

Json parseJson(const std::string& text) {
    return Reader(text).whole();
}

std::vector<Json> parseJsonLines(const std::string& text) {
    std::vector<Json> values;
    std::istringstream in(text);
    // getline drops each newline; a leftover \r counts as a trailing blank, and a final newline
    // adds no empty line.
    for (std::string line; std::getline(in, line);)
        values.push_back(parseJson(line));
    return values;
}
