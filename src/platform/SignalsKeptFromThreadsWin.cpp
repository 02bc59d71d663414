/*
 * Does nothing on Windows: console events already arrive in a thread of their own.
 */
#include "SignalsKeptFromThreads.h"

namespace korvel {

struct SignalsKeptFromThreads::Mask {};

SignalsKeptFromThreads::SignalsKeptFromThreads() = default;
SignalsKeptFromThreads::~SignalsKeptFromThreads() = default;

} // namespace korvel
