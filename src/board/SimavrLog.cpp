#include "SimavrLog.h"

#include <array>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

extern "C" {
#include <sim_avr.h>
}

namespace korvel::board {

namespace {

// The one record simavr's one logging function keeps.
struct Repeats {
    std::string last;
    std::uint64_t count = 0;
} repeats;

void logToStandardError(avr_t*, int level, const char* format, va_list arguments) {
    if (level > LOG_WARNING) return;
    std::array<char, 512> text{};
    std::vsnprintf(text.data(), text.size(), format, arguments);
    std::string message;
    for (const char* at = text.data(); *at; ++at) {
        if (*at != '\033') {
            message += *at;
            continue;
        }
        while (at[1] && *at != 'm')
            ++at; // a colour: ESC [ ... m
    }
    if (message == repeats.last) {
        ++repeats.count;
        return;
    }
    tellRepeatedSimavrMessages();
    repeats.last = message;
    std::fprintf(stderr, "korvel-board: simavr: %s", message.c_str());
}

void logNothing(avr_t*, int, const char*, va_list) {}

} // namespace

void showSimavrMessages(bool shown) {
    avr_global_logger_set(shown ? logToStandardError : logNothing);
}

void tellRepeatedSimavrMessages() {
    if (!repeats.count) return;
    std::fprintf(stderr, "korvel-board: simavr: (the message before, %llu more times)\n",
                 static_cast<unsigned long long>(std::exchange(repeats.count, 0)));
}

} // namespace korvel::board
