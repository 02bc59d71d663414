#pragma once

#include <QByteArray>
#include <QIcon>
#include <QImage>

namespace korvel {

// A chip with an arrow into it. The installed icon theme's copy comes first, so
// that the window, the menu and the task bar show the same picture; the drawing
// is the fallback when the program runs from the build tree.
QIcon programIcon();

// The same drawing at one size, and as scalable vector text: the build makes
// the installed icon files from these, so they cannot drift from the fallback.
QImage programIconImage(int size);
QByteArray programIconSvg();

} // namespace korvel
