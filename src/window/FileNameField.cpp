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

void FileNameField::setBytes(const std::string& bytes) {
    setBytes_ = bytes;
    shownForBytes_ = QString::fromLocal8Bit(bytes);
    setText(shownForBytes_);
}

std::string FileNameField::bytes() const {
    if (text() == shownForBytes_) return setBytes_;
    return text().toLocal8Bit().toStdString();
}

// A typed name then replaces the old one instead of being mixed into it.
// QLineEdit selects everything by itself when the focus comes by Tab, Backtab
// or a shortcut; a field that keeps its selection must not, so it is told the
// focus came some other way.
void FileNameField::focusInEvent(QFocusEvent* event) {
    if (onFocus_ == OnFocus::SelectAll) {
        QLineEdit::focusInEvent(event);
        setCursorPosition(0);
        selectAll();
        return;
    }
    const auto reason = event->reason();
    if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
        reason == Qt::ShortcutFocusReason) {
        QFocusEvent withoutSelecting(event->type(), Qt::OtherFocusReason);
        QLineEdit::focusInEvent(&withoutSelecting);
        return;
    }
    QLineEdit::focusInEvent(event);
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
