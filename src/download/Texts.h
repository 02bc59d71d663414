#pragma once

// The download's own words: status texts and messages, exactly as users see them.
namespace korvel::texts {

// Failure routes
inline constexpr const char* accessPortError = "Error encountered while accessing the com port.";
inline constexpr const char* transferError =
    "Error encountered while downloading the firmware file.";
inline constexpr const char* closePortError = "Error encountered while closing the com port.";
inline constexpr const char* openFileErrorPrefix = "Error opening ";

// Selection checks and the control package file
inline constexpr const char* selectApplication = "Select Application file to download.";
inline constexpr const char* selectEeprom = "Select EEPROM file to download.";
inline constexpr const char* selectControlFile = "Please, Select Control file ! ";
inline constexpr const char* invalidControlFile = "Invalid Control File !";
// Ends the message that names a data file's first problem as Intel HEX.
inline constexpr const char* nothingSent = " Nothing was sent.";

// Port set-up and handshake
inline constexpr const char* initializingPort = "Initializing the com port";
inline constexpr const char* waitingForActive =
    "Waiting for Bootloader Active Character...Reset target...";
// Wait mode with a reset by DTR or RTS: the lines' names follow each of the
// first two ("Reset by DTR. Waiting for ...").
inline constexpr const char* resettingTarget = "Resetting the target by ";
inline constexpr const char* resetBy = "Reset by ";
inline constexpr const char* waitingAfterReset = ". Waiting for Bootloader Active Character...";
// The port's name comes first.
inline constexpr const char* noResetLines =
    " has no DTR/RTS lines: reset the target by hand or choose a reset of none";
inline constexpr const char* wrongBootloader = "Wrong Bootloader answered !";
inline constexpr const char* requestingReady = "Requesting Bootloader Ready.  Try #";
inline constexpr const char* requestingAck = "Requesting Ack from target bootloader.  Try #";
inline constexpr const char* mainCodeResponded = "Main code responded.  Switching to bootloader.";
inline constexpr const char* noResponse = "No response from target bootloader.";
// Below noResponse: the rate (" at 19200 baud") goes between the two.
inline constexpr const char* noReplyHintPrefix = "Nothing answered as a bootloader";
inline constexpr const char* noReplyHintTail =
    ": is the bootloader built for this rate? Our images carry their rate in their names.";
// Below noResponse when the wait for the announcement had a limit: the seconds
// and, after a reset, the lines follow ("... within 5 seconds of the reset by DTR.").
inline constexpr const char* noAnnouncementPrefix =
    "The bootloader did not announce itself within ";
inline constexpr const char* afterResetBy = " of the reset by ";
inline constexpr const char* notPreparedForPackage =
    "This Source is not prepared for Control Package !";
inline constexpr const char* packageDoesNotFit = "This Package does not fit !";
inline constexpr const char* eepromNotSupported =
    "Embedded Bootloader Version does not support EEPROM write.";
inline constexpr const char* checkBoxToDownload = "Check box to download code.";
inline constexpr const char* bootloaderVersionLabel = "BootLoader Version: ";
inline constexpr const char* productVersionLabel = "Product Version: ";

// Record transfer
inline constexpr const char* openingFile = "Opening the file ";
inline constexpr const char* sendingEeprom = "Sending EEPROM File - lines remaining ";
inline constexpr const char* sendingFlash = "Sending FLASH File - lines remaining ";
inline constexpr const char* checksumQuestion = "Checksum error at line ";
inline constexpr const char* flashQuestion = "Error writing to flash at line ";
inline constexpr const char* noResponseQuestion = "Did not receive a response after sending line ";
inline constexpr const char* continueQuestion = ". Continue with download?";
inline constexpr const char* flashSuccess = "Flash File successfully downloaded.";
inline constexpr const char* eepromSuccess = "EEPROM File successfully downloaded.";
inline constexpr const char* bothSuccess = "Flash & EEPROM Files successfully downloaded.";
inline constexpr const char* fileError = "Error encountered while downloading file.";
inline constexpr const char* noEndMarkerTail = "  No response from bootloader at end of file.";
// The EEPROM file was refused, though the flash file that followed it was sent.
inline constexpr const char* eepromFileError =
    "Error encountered while downloading the EEPROM file.";
inline constexpr const char* bothFilesError =
    "Error encountered while downloading the EEPROM file and the flash file.";
// After eepromFileError and noEndMarkerTail: the bootloader never ended the EEPROM file.
inline constexpr const char* flashNotSent = " The flash file was not sent.";
// Below fileError when the bootloader ended a flash file without data records.
inline constexpr const char* flashFileWithoutData =
    "The target still waits for a complete application, and this flash file holds no data "
    "records (is it the EEPROM file?).";
// "at line 17 of the flash file" goes between the two.
inline constexpr const char* targetRestartedPrefix = "The target restarted ";
inline constexpr const char* targetRestartedTail =
    ": its bootloader announced itself where the line's verdict was due (a reset button, a "
    "power cut or the port's auto-reset). The download did not finish; start it again.";
// Refusal of an EEPROM file that a flash file follows, after its name.
inline constexpr const char* eepromWithoutEnd =
    "the EEPROM file has no end-of-file record; without one the bootloader would write the "
    "flash file that follows into EEPROM";

} // namespace korvel::texts
