// The control package file: a version, then the application and EEPROM file
// names relative to the package's own folder.
#include "ControlPackage.h"

#include "Downloader.h"
#include "Numbers.h"
#include "Texts.h"

namespace korvel {

std::string packageFolderPrefix(std::string_view field) {
    const auto first = field.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    field = field.substr(first, field.find_last_not_of(' ') - first + 1);
    const auto separator = field.find_last_of("/\\");
    if (separator == std::string_view::npos) return {};
    return std::string(field.substr(0, separator + 1));
}

namespace {

// The package's three lines, as its reasons name them.
constexpr const char* packageLines[] = {"the package version", "the flash file's name",
                                        "the EEPROM file's name"};

} // namespace

// Reads line `number` (from 1) of the package, or says which line is missing.
std::string Downloader::packageLine(const std::string& field, int number) {
    if (dataFile_->atEnd())
        throw PackageFileError(field + " ends before line " + std::to_string(number) + " (" +
                               packageLines[number - 1] +
                               "); a control package holds three lines: the package version, "
                               "the flash file's name and the EEPROM file's name (either name "
                               "may be empty)");
    return dataFile_->readLine();
}

Downloader::StageEnd Downloader::readControlPackage() {
    const std::string field = view_.fieldText(FileField::ControlPackage);
    const std::string prefix = packageFolderPrefix(field);
    openDataFile(field, OpenFileRole::ControlPackage);

    armed_ = Route::Transfer;
    const std::string versionLine = packageLine(field, 1);
    if (versionLine.empty()) {
        tell(texts::invalidControlFile);
        closeDataFile();
        view_.focusApplicationBrowse();
        return ended(Outcome::Refused, EndReason::BadPackageFile);
    }
    const auto version = parseLocaleNumber(versionLine, settings_.decimalSeparator);
    if (!version)
        throw PackageFileError(field + ", line 1: the package version \"" + versionLine +
                               "\" is not a number");
    state_.packageVersion = *version;

    const std::string application = packageLine(field, 2);
    if (!application.empty()) {
        view_.setFieldText(FileField::Application, prefix + application);
        state_.fileKind = FileKind::Flash;
        downloadContent_ = 1;
        flashFollows_ = true;
    }
    const std::string eeprom = packageLine(field, 3);
    if (!eeprom.empty()) {
        view_.setFieldText(FileField::Eeprom, prefix + eeprom);
        state_.fileKind = FileKind::Eeprom;
        downloadContent_ = application.empty() ? 2 : 3;
    }
    if (application.empty() && eeprom.empty()) {
        state_.fileKind = FileKind::None;
        downloadContent_ = 0;
    }
    closeDataFile();
    return {};
}

} // namespace korvel
