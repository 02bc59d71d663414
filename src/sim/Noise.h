#pragma once

#include <cstdint>
#include <random>
#include <string>

namespace korvel::sim {

// Bytes that a confused target might send: never a protocol marker, a digit,
// a version letter, a line end or a flow-control character, so the host can
// only recognise them as noise.
class Noise {
public:
    explicit Noise(std::uint32_t seed) : engine_(seed) {}

    std::string next(); // two to four bytes
    std::string bytes(std::size_t count);

    static bool isNoise(char c);

private:
    std::mt19937 engine_;
};

} // namespace korvel::sim
