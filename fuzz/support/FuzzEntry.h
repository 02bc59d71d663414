#pragma once
// The one function every fuzz target defines: libFuzzer calls it with each
// input it makes up, the replay driver with each stored input.

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
