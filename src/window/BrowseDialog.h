#pragma once

#include <QString>
#include <optional>

class QFileDialog;
class QWidget;

namespace korvel {

// What one use of the file dialog asks for. Filters are written as pairs of a
// description and a pattern, all joined by "|"; the first pair is the one
// offered first.
struct FileRequest {
    QString title;
    QString filter;
};

namespace requests {
inline const FileRequest applicationFile{
    QStringLiteral("Select File to Download"),
    QStringLiteral("Hex Files (*.hex)|*.hex|Binary Files (*.bin)|*.bin")};
inline const FileRequest eepromFile{
    QStringLiteral("Select File to Download"),
    QStringLiteral(
        "EEPROM Files (*.eep)|*.eep|Hex Files (*.hex)|*.hex|Binary Files (*.bin)|*.bin")};
inline const FileRequest controlPackageFile{QStringLiteral("Select File to Download"),
                                            QStringLiteral("Control Files (*.hct)|*.hct")};
inline const FileRequest openSettings{QStringLiteral("Select File to Open"),
                                      QStringLiteral("Text Files (*.txt)|*.txt")};
inline const FileRequest saveSettings{QStringLiteral("Select File to Save"),
                                      QStringLiteral("Text Files (*.txt)|*.txt")};
} // namespace requests

// "Hex Files (*.hex)|*.hex|..." as the dialog's list of name filters.
QStringList nameFilters(const QString& pipeFilter);

// The window's one file dialog, shared by every Browse button and the settings
// commands. It remembers the last name chosen and offers it again next time.
class BrowseDialog {
public:
    explicit BrowseDialog(QWidget* parent);

    // The chosen file name; nothing when the user cancelled, so a cancel never
    // changes a field or loads or saves anything.
    std::optional<QString> chooseToOpen(const FileRequest& request);
    std::optional<QString> chooseToSave(const FileRequest& request);

private:
    std::optional<QString> choose(const FileRequest& request, bool forSaving);

    QFileDialog* dialog_; // owned by the parent window
    QString fileName_;
};

} // namespace korvel
