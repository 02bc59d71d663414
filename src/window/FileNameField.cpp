#include "FileNameField.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace korvel {

namespace {

bool carriesFiles(const QMimeData* data) {
    if (!data || !data->hasUrls()) return false;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) return true;
    return false;
}

} // namespace

FileNameField::FileNameField(OnFocus onFocus, QWidget* parent)
    : QLineEdit(parent), onFocus_(onFocus) {
    setAcceptDrops(true);
}

// A typed name then replaces the old one instead of being mixed into it.
void FileNameField::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    if (onFocus_ == OnFocus::SelectAll) {
        setCursorPosition(0);
        selectAll();
    }
}

void FileNameField::dragEnterEvent(QDragEnterEvent* event) {
    if (carriesFiles(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void FileNameField::dragMoveEvent(QDragMoveEvent* event) {
    if (carriesFiles(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void FileNameField::dropEvent(QDropEvent* event) {
    if (!carriesFiles(event->mimeData())) {
        event->ignore();
        return;
    }
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) setText(url.toLocalFile());
    event->acceptProposedAction();
}

} // namespace korvel
