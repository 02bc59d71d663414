#include "FileNameField.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace korvel {

FileNameField::FileNameField(OnFocus onFocus, QWidget* parent)
    : QLineEdit(parent), onFocus_(onFocus) {
    setAcceptDrops(true);
}

bool FileNameField::carriesFiles(const QMimeData* data) {
    if (!data || !data->hasUrls()) return false;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) return true;
    return false;
}

void FileNameField::takeFiles(const QMimeData* data) {
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) setText(url.toLocalFile());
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
    dragMoveEvent(event);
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
    takeFiles(event->mimeData());
    event->acceptProposedAction();
}

namespace {

class DropsToDisabledFields : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        const auto type = event->type();
        if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
            return QObject::eventFilter(watched, event);
        auto* drop = static_cast<QDropEvent*>(event);
        auto* container = static_cast<QWidget*>(watched);
        auto* field = dynamic_cast<FileNameField*>(container->childAt(drop->position().toPoint()));
        if (!field || !FileNameField::carriesFiles(drop->mimeData())) {
            drop->ignore();
            return true;
        }
        if (type == QEvent::Drop) field->takeFiles(drop->mimeData());
        drop->acceptProposedAction();
        return true;
    }
};

} // namespace

void passDropsToDisabledFields(QWidget* container) {
    container->setAcceptDrops(true);
    container->installEventFilter(new DropsToDisabledFields(container));
}

} // namespace korvel
