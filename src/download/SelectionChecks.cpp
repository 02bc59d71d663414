// First stage: the download's mode, its markers and the files it will send.
#include "Downloader.h"
#include "Texts.h"

namespace korvel {

namespace {

// Characters, not bytes: a name that is valid UTF-8 (as the window's names are
// on Linux) counts its code points; any other 8-bit name is one byte each.
std::size_t characterCount(const std::string& text) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++characters) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80                   ? 1
                                   : lead >= 0xC2 && lead < 0xE0 ? 2
                                   : lead >= 0xE0 && lead < 0xF0 ? 3
                                   : lead >= 0xF0 && lead < 0xF5 ? 4
                                                                 : 0;
        if (length == 0 || i + length > text.size()) return text.size();
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return text.size();
        i += length;
    }
    return characters;
}

// A field of one character or less names no file.
bool namesAFile(const std::string& field) {
    return characterCount(field) > 1;
}

} // namespace

Downloader::StageEnd Downloader::checkSelection() {
    armed_ = Route::AccessPort;
    if (!view_.isTicked(ContentBox::ControlPackage)) return checkStandardSelection();

    state_.markers.useControlPackageMode();
    if (!namesAFile(view_.fieldText(FileField::ControlPackage)))
        return refuse(texts::selectControlFile, EndReason::NothingSelected);
    if (auto end = readControlPackage()) return end;
    armed_ = Route::ClosePort;
    return {};
}

Downloader::StageEnd Downloader::checkStandardSelection() {
    state_.markers.useStandardMode();
    const bool flash = view_.isTicked(ContentBox::Flash);
    const bool eeprom = view_.isTicked(ContentBox::Eeprom);

    if (flash && eeprom) {
        state_.fileKind = FileKind::Eeprom; // EEPROM first, then flash
        downloadContent_ = 3;
        flashFollows_ = true;
    } else if (flash) {
        state_.fileKind = FileKind::Flash;
        downloadContent_ = 1;
        flashFollows_ = true;
    } else if (eeprom) {
        state_.fileKind = FileKind::Eeprom;
        downloadContent_ = 2;
        flashFollows_ = false;
    } else {
        state_.fileKind = FileKind::None;
        downloadContent_ = 0;
        flashFollows_ = false;
    }

    if (flash && !namesAFile(view_.fieldText(FileField::Application)))
        return refuse(texts::selectApplication, EndReason::NothingSelected);
    if (eeprom && !namesAFile(view_.fieldText(FileField::Eeprom)))
        return refuse(texts::selectEeprom, EndReason::NothingSelected);
    return {};
}

} // namespace korvel
