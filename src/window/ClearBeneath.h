#pragma once

#include <initializer_list>

class QWidget;

namespace korvel {

// Labels that lie over part of another one hide what is beneath them, as a
// control raised above its neighbours does: `below` is not drawn where one of
// `above` (its siblings) is shown, so the two texts never overprint.
void keepClearBeneath(QWidget* below, std::initializer_list<QWidget*> above);

} // namespace korvel
