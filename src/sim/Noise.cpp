#include "Noise.h"

#include <string_view>

namespace korvel::sim {

namespace {
constexpr std::string_view alphabet = "ghjkmnqrstwxyzGHJKMNQRSTWXYZ";
}

std::string Noise::next() {
    std::uniform_int_distribution<std::size_t> length(2, 4);
    return bytes(length(engine_));
}

std::string Noise::bytes(std::size_t count) {
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::string bytes(count, ' ');
    for (auto& c : bytes)
        c = alphabet[pick(engine_)];
    return bytes;
}

bool Noise::isNoise(char c) {
    return alphabet.find(c) != std::string_view::npos;
}

} // namespace korvel::sim
