#pragma once
// The C library's correctly rounded conversion, to hold the engine's own
// number parsing against.

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

namespace korvel::fuzz {

struct ReferenceFloat {
    float value = 0.0f;
    bool overflow = false;  // the decimal lies beyond the largest float
    bool underflow = false; // the decimal is too small to keep its precision in a float
};

// `plain` is a decimal in the C locale: sign, digits, point, exponent.
inline ReferenceFloat referenceFloat(const std::string& plain) {
    ReferenceFloat result;
    errno = 0;
    char* end = nullptr;
    result.value = std::strtof(plain.c_str(), &end);
    if (errno == ERANGE) {
        result.overflow = std::isinf(result.value);
        result.underflow = !result.overflow;
    }
    return result;
}

} // namespace korvel::fuzz
