#pragma once

#include <QLineEdit>

class QMimeData;

namespace korvel {

// A file name field that takes files dropped from the file manager: the last
// file of a drop wins. Drops of anything but files are ignored, so a stray
// text drag cannot mangle the name.
class FileNameField : public QLineEdit {
public:
    enum class OnFocus { KeepSelection, SelectAll };

    explicit FileNameField(OnFocus onFocus, QWidget* parent = nullptr);

    static bool carriesFiles(const QMimeData* data);
    void takeFiles(const QMimeData* data);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    OnFocus onFocus_;
};

// The fields accept drops also while a download has disabled them. Qt hands a
// drag over a disabled widget to its parent instead, so `container` takes it
// there and passes it on to the field under the cursor.
void passDropsToDisabledFields(QWidget* container);

} // namespace korvel
