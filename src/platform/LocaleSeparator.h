#pragma once

namespace korvel {

// The decimal separator of the user's locale, in which the control package's
// version is written; a point where the locale's is not a single ASCII character.
char localeDecimalSeparator();

} // namespace korvel
