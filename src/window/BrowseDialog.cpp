/*
 * Turns the pipe-joined filter strings into Qt name filters and runs one shared, non-native
 * QFileDialog for both opening and saving. chooseToOpen and chooseToSave differ only in the accept
 * and file modes. choose sets the title and filters afresh each time, preselects the last chosen
 * name, and stores a new name only when the dialog is accepted with a file.
 */
#include "BrowseDialog.h"

#include <QFileDialog>

namespace korvel {

QStringList nameFilters(const QString& pipeFilter) {
    const QStringList parts = pipeFilter.split(QLatin1Char('|'));
    QStringList filters;
    // The parts are taken two at a time, and a trailing description with no pattern is dropped.
    // For "Hex Files (*.hex)|*.hex", the description already contains "(*.hex)" and is used as it
    // is; "Hex|*.hex" would become "Hex (*.hex)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& description = parts[i];
        const QString& pattern = parts[i + 1];
        // The dialog reads the patterns from the parentheses of each entry.
        filters << (description.contains(QLatin1Char('(') + pattern + QLatin1Char(')'))
                        ? description
                        : description + QStringLiteral(" (") + pattern + QLatin1Char(')'));
    }
    return filters;
}

BrowseDialog::BrowseDialog(QWidget* parent) : dialog_(new QFileDialog(parent)) {
    dialog_->setObjectName(QStringLiteral("BrowseDialog"));
    // Qt's own dialog, the same on every desktop, and one tests can drive.
    dialog_->setOption(QFileDialog::DontUseNativeDialog);
    // A typed name with no suffix gets ".hex" added.
    dialog_->setDefaultSuffix(QStringLiteral("hex"));
}

std::optional<QString> BrowseDialog::chooseToOpen(const FileRequest& request) {
    return choose(request, false);
}

std::optional<QString> BrowseDialog::chooseToSave(const FileRequest& request) {
    return choose(request, true);
}

std::optional<QString> BrowseDialog::choose(const FileRequest& request, bool forSaving) {
    dialog_->setWindowTitle(request.title);
    const QStringList filters = nameFilters(request.filter);
    dialog_->setNameFilters(filters);
    // The first filter is selected explicitly, so the first pair is offered whatever filter was
    // chosen last time.
    if (!filters.isEmpty()) dialog_->selectNameFilter(filters.first());
    dialog_->setAcceptMode(forSaving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // ExistingFile makes an open accept only a file that exists; AnyFile lets a save name a new
    // file.
    dialog_->setFileMode(forSaving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!fileName_.isEmpty()) dialog_->selectFile(fileName_);

    if (dialog_->exec() != QDialog::Accepted) return std::nullopt;
    const QStringList chosen = dialog_->selectedFiles();
    // An accepted dialog with no file selected is treated like a cancel, and the remembered name
    // is kept.
    if (chosen.isEmpty()) return std::nullopt;
    fileName_ = chosen.first();
    return fileName_;
}

} // namespace korvel
