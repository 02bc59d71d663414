#pragma once

#include <random>

namespace korvel::board {

// What the board leaves to chance (RAM after power-up, how much of a write a
// power cut lets through, when a cut comes), from one seed so that a run can
// be repeated.
using Random = std::mt19937_64;

} // namespace korvel::board
