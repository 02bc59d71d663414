#include "SystemClock.h"

namespace korvel {

ClockReading SystemClock::read() {
    using namespace std::chrono;
    const auto steady = steady_clock::now().time_since_epoch();
    const auto wall = system_clock::now().time_since_epoch();
    // Time zones differ from UTC by whole minutes, so the local second begins
    // when the UTC second does.
    const auto intoSecond = duration_cast<Nanoseconds>(wall) % seconds(1);
    return {duration_cast<Nanoseconds>(steady),
            intoSecond < Nanoseconds::zero() ? intoSecond + seconds(1) : intoSecond};
}

} // namespace korvel
