#pragma once

class QWidget;

namespace korvel {

// Windows drawn with fixed places (pixels at 96 dpi, for one desktop's font)
// cut their texts in a wider or taller font. This scales every place inside
// `area` by one factor across and one down, the least that gives each label,
// box, button and list the room its text needs in its font now: the
// arrangement stays, and nothing is ever smaller than drawn. `area` is the
// widget of fixed size that holds the places (a window's client area, or a
// dialog). Call it once the places are set, and again after a font change.
void fitToTexts(QWidget* area);

} // namespace korvel
