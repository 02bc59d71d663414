// Every way a download can end, with the outcome and the reason it reports.
#include "Rig.h"

#include <gtest/gtest.h>

namespace korvel::test {
namespace {

// One row of the table: `arrange` changes a fresh FileRig before the run, and `mode` picks the
// start. `outcome`, `reason`, `line` and `bootloader` are compared with the run's result; `line`
// and `bootloader` default to nullopt for ends that come before a line is refused or a version is
// known.
struct EndCase {
    const char* name;
    std::function<void(FileRig&)> arrange;
    StartMode mode;
    Outcome outcome;
    EndReason reason;
    std::optional<int> line = std::nullopt;
    std::optional<std::string> bootloader = std::nullopt;
};

// Ticks the control-package row and writes the given contents unchanged, so broken packages can be
// tested too. Also writes the app.hex it names (one record) into the same folder and makes the
// fake target use "(" as its active character, announcing it as the port opens.
void package(FileRig& rig, const std::string& contents) {
    rig.view.ticked[ContentBox::ControlPackage] = true;
    rig.view.fields[FileField::ControlPackage] = rig.dir.write("set.hct", contents);
    rig.dir.write("app.hex", hexFile(1));
    rig.target.activeChar = "(";
    rig.target.announceOnOpen = "("; // a package is sent in wait mode
}

// Makes the fake link's open fail with the given problem; each OpenProblem maps to its own
// EndReason in the table below.
void failOpenWith(Rig& rig, OpenProblem problem) {
    rig.link.failOpen = true;
    rig.link.openProblem = problem;
}

// Each case runs in its own FileRig, so no setting or queued target input carries from one case
// into the next.
TEST(EndReason, EveryEndSaysWhy) {
    const EndCase cases[] = {
        {"flash written", [](FileRig& r) { r.flash(hexFile(2)); }, StartMode::Jump,
         Outcome::Succeeded, EndReason::None, std::nullopt, "1.3"},
        {"version only", [](FileRig&) {}, StartMode::Jump, Outcome::VersionShown, EndReason::None,
         std::nullopt, "1.3"},
        {"no application name", [](FileRig& r) { r.view.ticked[ContentBox::Flash] = true; },
         StartMode::Jump, Outcome::Refused, EndReason::NothingSelected},
        {"port missing", [](FileRig& r) { failOpenWith(r, OpenProblem::NotFound); },
         StartMode::Jump, Outcome::Failed, EndReason::PortMissing},
        {"port busy", [](FileRig& r) { failOpenWith(r, OpenProblem::Busy); }, StartMode::Jump,
         Outcome::Failed, EndReason::PortBusy},
        {"port forbidden", [](FileRig& r) { failOpenWith(r, OpenProblem::PermissionDenied); },
         StartMode::Jump, Outcome::Failed, EndReason::PortForbidden},
        {"port fails otherwise", [](FileRig& r) { failOpenWith(r, OpenProblem::Other); },
         StartMode::Jump, Outcome::Failed, EndReason::PortError},
        {"port close fails in package mode",
         [](FileRig& r) {
             package(r, "1.3\r\napp.hex\r\n\r\n");
             // The link starts out open and its close fails, which the row expects to end as
             // Failed with PortError.
             r.link.open_ = true;
             r.link.failClose = true;
         },
         StartMode::Jump, Outcome::Failed, EndReason::PortError},
        {"silent bootloader",
         [](FileRig& r) {
             // Neither the application's answer to the jump request nor the bootloader's ready
             // reply ever comes, so the run ends with NoBootloader.
             r.target.answersJump = false;
             r.target.answersReady = false;
         },
         StartMode::Jump, Outcome::Failed, EndReason::NoBootloader},
        {"other kind answered", [](FileRig& r) { r.target.announceOnOpen = "("; }, StartMode::Wait,
         Outcome::Refused, EndReason::WrongBootloader},
        {"not a package bootloader",
         [](FileRig& r) {
             package(r, "1.3\r\napp.hex\r\n\r\n");
             // A "V" reply while a package is ticked is a standard bootloader, refused as
             // NotPackageBootloader.
             r.target.readyReply = "V1.3)";
         },
         StartMode::Wait, Outcome::Refused, EndReason::NotPackageBootloader},
        {"package does not fit",
         [](FileRig& r) {
             package(r, "1.2\r\napp.hex\r\n\r\n");
             // The package asks for 1.2 and the bootloader reports P1.3, so it is refused, yet the
             // result still carries the reported "1.3".
             r.target.readyReply = "P1.3)";
         },
         StartMode::Wait, Outcome::Refused, EndReason::PackageMismatch, std::nullopt, "1.3"},
        {"EEPROM on an old bootloader",
         [](FileRig& r) {
             r.eeprom(hexFile(1));
             // EEPROM is ticked and the bootloader reports 1.2; the refusal keeps that version in
             // the result.
             r.target.readyReply = "V1.2!";
         },
         StartMode::Jump, Outcome::Refused, EndReason::EepromUnsupported, std::nullopt, "1.2"},
        {"line refused and stopped",
         [](FileRig& r) {
             r.flash(hexFile(3));
             r.target.verdict = [](int record, const std::string&, int) {
                 return record == 2 ? std::string("%") : std::string("~");
             };
             r.view.answers = {Answer::No};
         },
         StartMode::Jump, Outcome::Stopped, EndReason::LineRejected, 2, "1.3"},
        {"target lost",
         [](FileRig& r) {
             r.flash(hexFile(3));
             // Captures the rig by reference, which outlives the run; from record 2 on, every
             // write fails, which ends as TargetLost.
             r.target.verdict = [&r](int record, const std::string&, int) {
                 if (record == 2) r.link.failWrite = true;
                 return std::string("~");
             };
         },
         StartMode::Jump, Outcome::Failed, EndReason::TargetLost, std::nullopt, "1.3"},
        {"file not written",
         [](FileRig& r) {
             r.flash(hexFile(1));
             // "#" as the reply to the end record means the file was not written
             // (EndNotConfirmed); the empty reply in the next row means no end marker came at all.
             r.target.endOfFileReply = "#";
         },
         StartMode::Jump, Outcome::Failed, EndReason::EndNotConfirmed, std::nullopt, "1.3"},
        {"no end marker",
         [](FileRig& r) {
             r.flash(hexFile(1));
             r.target.endOfFileReply = "";
         },
         StartMode::Jump, Outcome::Failed, EndReason::NoEndMarker, std::nullopt, "1.3"},
        {"data file missing",
         [](FileRig& r) {
             r.view.ticked[ContentBox::Flash] = true;
             // The path lies in the rig's folder but nothing is written there, so opening the data
             // file fails after the handshake.
             r.view.fields[FileField::Application] = (r.dir.path() / "gone.hex").string();
         },
         StartMode::Jump, Outcome::Failed, EndReason::DataFileUnreadable, std::nullopt, "1.3"},
        {"data file too long",
         [](FileRig& r) {
             // With 32767 records the line counter itself gives up, reported as DataFileUnreadable
             // once the bootloader version is known.
             r.flash(hexFile(32767));
             r.settings.checkHexFiles = false; // the counter itself, once the port is open
         },
         StartMode::Jump, Outcome::Failed, EndReason::DataFileUnreadable, std::nullopt, "1.3"},
        {"data file not sound Intel HEX", [](FileRig& r) { r.flash(":00000001FE\r\n"); },
         StartMode::Jump, Outcome::Refused, EndReason::BadHexFile},
        {"package missing",
         [](FileRig& r) {
             r.view.ticked[ContentBox::ControlPackage] = true;
             // A missing package file fails before any port work, so no bootloader version is
             // recorded.
             r.view.fields[FileField::ControlPackage] = (r.dir.path() / "gone.hct").string();
         },
         StartMode::Jump, Outcome::Failed, EndReason::BadPackageFile},
        {"package without a version", [](FileRig& r) { package(r, "\r\napp.hex\r\n\r\n"); },
         StartMode::Jump, Outcome::Refused, EndReason::BadPackageFile},
        {"package version not a number", [](FileRig& r) { package(r, "one\r\napp.hex\r\n\r\n"); },
         StartMode::Jump, Outcome::Failed, EndReason::BadPackageFile},
        {"package cut short", [](FileRig& r) { package(r, "1.3\r\napp.hex\r\n"); }, StartMode::Jump,
         Outcome::Failed, EndReason::BadPackageFile},
        {"cancelled", [](FileRig& r) { r.state.cancelRequested = true; }, StartMode::Wait,
         Outcome::Cancelled, EndReason::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FileRig rig;
        c.arrange(rig);
        // The flag set by `arrange` is moved into `onEvents`, which the run calls while it waits,
        // so the cancel arrives from inside the run.
        if (rig.state.cancelRequested) {
            // Cancel once the download is waiting, not before it has begun.
            rig.state.cancelRequested = false;
            rig.view.onEvents = [&rig] { rig.state.cancelRequested = true; };
        }
        rig.run(c.mode);
        EXPECT_EQ(rig.result.outcome, c.outcome);
        EXPECT_EQ(rig.result.reason, c.reason);
        EXPECT_EQ(rig.result.line, c.line);
        EXPECT_EQ(rig.result.bootloader, c.bootloader);
        // A failing close may leave the link open, so only that row skips the closed-port check.
        if (!rig.link.failClose) {
            EXPECT_FALSE(rig.link.isOpen());
        }
    }
}

} // namespace
} // namespace korvel::test
