#pragma once

#include <QLineEdit>

namespace korvel {

// A file name field that takes files dropped from the file manager, also
// while it is disabled during a download: the last file of a drop wins.
// Drops of anything but files are ignored, so a stray text drag cannot mangle
// the name.
class FileNameField : public QLineEdit {
public:
    enum class OnFocus { KeepSelection, SelectAll };

    explicit FileNameField(OnFocus onFocus, QWidget* parent = nullptr);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    OnFocus onFocus_;
};

} // namespace korvel
