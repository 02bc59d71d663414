#pragma once

#include "DownloadView.h"

#include <functional>

class QWidget;

namespace korvel {

// Shows a modal message and gives back the answer. The window takes one of
// these so that tests can answer its messages themselves.
using MessageFunction = std::function<Answer(const Message&)>;

Answer showMessageBox(QWidget* parent, const Message& message);

} // namespace korvel
