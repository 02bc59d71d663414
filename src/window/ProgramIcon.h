#pragma once

#include <QIcon>

namespace korvel {

// A chip with an arrow into it, drawn rather than shipped as a file.
QIcon programIcon();

} // namespace korvel
