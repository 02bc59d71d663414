#include "TargetScript.h"

#include "LineSettings.h"
#include "Markers.h"

#include <array>

namespace korvel::fuzz {

using namespace std::chrono_literals;

namespace {

// From at once to past the longest wait of the download, with more choices
// near the edges where the engine's waits end.
constexpr std::array<Nanoseconds, 16> delays = {1ms,    0ms,    2ms,    5ms,   10ms,  20ms,
                                                60ms,   100ms,  250ms,  500ms, 990ms, 1000ms,
                                                2000ms, 2990ms, 3000ms, 6000ms};
constexpr Nanoseconds longestPieceDelay = 127 * 50ms;
constexpr int mostPieces = 3;

// The protocol's own characters and those of a version, so that the fuzzer
// meets them often; any other byte is written with an escape. An input's bytes
// pick from this by position: a change of order or length changes what every
// input of the corpus plays.
// clang-format off
constexpr std::array alphabet = {
    marker::standardActive, marker::packageActive, marker::packageReady, marker::standardReady,
    marker::version, marker::packageVersion,
    marker::lineAck, marker::checksumFail, marker::flashWriteFail, marker::endMarker,
    marker::successMarker,
    '.', ',', '0', '1', '2', '3', '4', '5', '6', '7', '8', '9',
    marker::jumpCommand, marker::eepromSelect, marker::readyAnd, ':', marker::anyReady};
// clang-format on

Nanoseconds pieceDelay(std::uint8_t byte) {
    return byte < 128 ? Nanoseconds(std::chrono::milliseconds(byte)) : (byte - 128) * 50ms;
}

std::string pieceBytes(ScriptBytes& bytes) {
    std::string text;
    for (int count = bytes.next() % 8; count > 0; --count) {
        const std::uint8_t b = bytes.next();
        text.push_back(b < 0xF0 ? alphabet[b % alphabet.size()] : static_cast<char>(bytes.next()));
    }
    return text;
}

constexpr std::array<OpenProblem, 4> openProblems = {
    OpenProblem::NotFound, OpenProblem::Busy, OpenProblem::PermissionDenied, OpenProblem::Other};
constexpr std::array<const char*, 4> versions = {"1.3", "1", "1.28", "2.5"};

} // namespace

RunSetup readSetup(ScriptBytes& bytes) {
    RunSetup setup;
    const std::uint8_t flags = bytes.next();
    setup.mode = (flags & 1) != 0 ? StartMode::Wait : StartMode::Jump;
    setup.controlPackage = (flags & 2) != 0;
    setup.files = static_cast<TickedFiles>((flags >> 2) & 3);
    setup.bootloaderVersion = versions[(flags >> 4) & 3];
    setup.stuckApplication = (flags & 0x40) != 0;
    const bool openFails = (flags & 0x80) != 0;

    // Zero is the default speed; the last choice is no speed chosen at all.
    const int speed = (bytes.next() + defaultSpeedPosition) % 11;
    setup.speedPosition = speed == 10 ? -1 : speed;

    const std::uint8_t records = bytes.next();
    // A flash file has a data record, so that it never starts with the line
    // that ends the EEPROM file before it.
    setup.flashRecords = (records & 0x0F) % 6 + 1;
    setup.eepromRecords = (records >> 4) % 7;

    const std::uint8_t user = bytes.next();
    setup.action = (user & 3) == 2   ? UserAction::CloseProgram
                   : (user & 3) == 0 ? UserAction::None
                                     : UserAction::Cancel;
    if (openFails) setup.openFailure = openProblems[(user >> 2) & 3];
    const int high = bytes.next();
    const int when = high << 8 | bytes.next();
    if ((user & 0x10) != 0)
        setup.actionAtWait = when + 1;
    else
        setup.actionAt = std::chrono::milliseconds(when);
    setup.answeredNo = bytes.next();
    setup.clockPhase = std::chrono::milliseconds(bytes.next() * 4 % 1000);
    return setup;
}

Reaction readReaction(ScriptBytes& bytes) {
    const std::uint8_t shape = bytes.next();
    Reaction reaction;
    reaction.proper = (shape & 4) == 0;
    reaction.properDelay = delays[shape >> 4];
    reaction.vanish = (shape & 8) != 0;
    for (int count = shape & 3; count > 0; --count) {
        Piece piece;
        piece.delay = pieceDelay(bytes.next());
        piece.bytes = pieceBytes(bytes);
        reaction.pieces.push_back(std::move(piece));
    }
    return reaction;
}

bool Reaction::isPromptAnswer() const {
    return proper && pieces.empty() && !vanish && properDelay <= 20ms;
}

Nanoseconds longestReaction() {
    return delays.back() + mostPieces * longestPieceDelay;
}

Nanoseconds stuckDelay(ScriptBytes& bytes) {
    return delays[bytes.next() & 15];
}

} // namespace korvel::fuzz
