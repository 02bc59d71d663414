#pragma once

#include "SettingsValues.h"

namespace korvel::testing {

// The two sets of choices the repeated saves take turns with: names of a few
// kilobytes, so that a file cut short would show.
inline const SettingsValues& repeatedSave(long number) {
    static const SettingsValues even{1, 5, "/home/user/firmware/" + std::string(3000, 'a') + ".hex",
                                     "/home/user/firmware/" + std::string(2000, 'e') + ".eep",
                                     "/home/user/firmware/pack.hct"};
    static const SettingsValues odd{6, 5, "/home/user/firmware/" + std::string(2500, 'b') + ".hex",
                                    "", "/home/user/firmware/" + std::string(2600, 'p') + ".hct"};
    return number % 2 == 0 ? even : odd;
}

} // namespace korvel::testing
