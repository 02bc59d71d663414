#pragma once

#include <QLineEdit>
#include <string>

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

    // The name as the files and the rest of the program hold it: bytes in the
    // system's 8-bit encoding. Bytes set here come back unchanged as long as
    // the shown text is not edited, even where they are no valid text (an
    // older 8-bit name must reach its file and the settings as it was).
    void setBytes(const std::string& bytes);
    std::string bytes() const;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    OnFocus onFocus_;
    std::string setBytes_;  // the bytes last set ...
    QString shownForBytes_; // ... and the text shown for them
};

// The fields accept drops also while a download has disabled them. Qt hands a
// drag over a disabled widget to its parent instead, so `container` takes it
// there and passes it on to the field under the cursor.
void passDropsToDisabledFields(QWidget* container);

} // namespace korvel
