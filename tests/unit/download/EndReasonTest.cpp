// Every way a download can end, with the outcome and the reason it reports.
#include "Rig.h"

#include <gtest/gtest.h>

namespace korvel::test {
namespace {

struct EndCase {
    const char* name;
    std::function<void(Rig&, TempDir&)> arrange;
    StartMode mode;
    Outcome outcome;
    EndReason reason;
    std::optional<int> line = std::nullopt;
    std::optional<std::string> bootloader = std::nullopt;
};

void flash(Rig& rig, TempDir& dir, const std::string& contents) {
    rig.view.ticked[ContentBox::Flash] = true;
    rig.view.fields[FileField::Application] = dir.write("app.hex", contents);
}

void package(Rig& rig, TempDir& dir, const std::string& contents) {
    rig.view.ticked[ContentBox::ControlPackage] = true;
    rig.view.fields[FileField::ControlPackage] = dir.write("set.hct", contents);
    dir.write("app.hex", hexFile(1));
    rig.target.activeChar = "(";
    rig.target.announceOnOpen = "("; // a package is sent in wait mode
}

void failOpenWith(Rig& rig, OpenProblem problem) {
    rig.link.failOpen = true;
    rig.link.openProblem = problem;
}

TEST(EndReason, EveryEndSaysWhy) {
    const EndCase cases[] = {
        {"flash written", [](Rig& r, TempDir& d) { flash(r, d, hexFile(2)); }, StartMode::Jump,
         Outcome::Succeeded, EndReason::None, std::nullopt, "1.3"},
        {"version only", [](Rig&, TempDir&) {}, StartMode::Jump, Outcome::VersionShown,
         EndReason::None, std::nullopt, "1.3"},
        {"no application name", [](Rig& r, TempDir&) { r.view.ticked[ContentBox::Flash] = true; },
         StartMode::Jump, Outcome::Refused, EndReason::NothingSelected},
        {"port missing", [](Rig& r, TempDir&) { failOpenWith(r, OpenProblem::NotFound); },
         StartMode::Jump, Outcome::Failed, EndReason::PortMissing},
        {"port busy", [](Rig& r, TempDir&) { failOpenWith(r, OpenProblem::Busy); }, StartMode::Jump,
         Outcome::Failed, EndReason::PortBusy},
        {"port forbidden", [](Rig& r, TempDir&) { failOpenWith(r, OpenProblem::PermissionDenied); },
         StartMode::Jump, Outcome::Failed, EndReason::PortForbidden},
        {"port fails otherwise", [](Rig& r, TempDir&) { failOpenWith(r, OpenProblem::Other); },
         StartMode::Jump, Outcome::Failed, EndReason::PortError},
        {"port close fails in package mode",
         [](Rig& r, TempDir& d) {
             package(r, d, "1.3\r\napp.hex\r\n\r\n");
             r.link.open_ = true;
             r.link.failClose = true;
         },
         StartMode::Jump, Outcome::Failed, EndReason::PortError},
        {"silent bootloader",
         [](Rig& r, TempDir&) {
             r.target.answersJump = false;
             r.target.answersReady = false;
         },
         StartMode::Jump, Outcome::Failed, EndReason::NoBootloader},
        {"other kind answered", [](Rig& r, TempDir&) { r.target.announceOnOpen = "("; },
         StartMode::Wait, Outcome::Refused, EndReason::WrongBootloader},
        {"not a package bootloader",
         [](Rig& r, TempDir& d) {
             package(r, d, "1.3\r\napp.hex\r\n\r\n");
             r.target.readyReply = "V1.3)";
         },
         StartMode::Wait, Outcome::Refused, EndReason::NotPackageBootloader},
        {"package does not fit",
         [](Rig& r, TempDir& d) {
             package(r, d, "1.2\r\napp.hex\r\n\r\n");
             r.target.readyReply = "P1.3)";
         },
         StartMode::Wait, Outcome::Refused, EndReason::PackageMismatch, std::nullopt, "1.3"},
        {"EEPROM on an old bootloader",
         [](Rig& r, TempDir& d) {
             r.view.ticked[ContentBox::Eeprom] = true;
             r.view.fields[FileField::Eeprom] = d.write("ee.eep", hexFile(1));
             r.target.readyReply = "V1.2!";
         },
         StartMode::Jump, Outcome::Refused, EndReason::EepromUnsupported, std::nullopt, "1.2"},
        {"line refused and stopped",
         [](Rig& r, TempDir& d) {
             flash(r, d, hexFile(3));
             r.target.verdict = [](int record, const std::string&, int) {
                 return record == 2 ? std::string("%") : std::string("~");
             };
             r.view.answers = {Answer::No};
         },
         StartMode::Jump, Outcome::Stopped, EndReason::LineRejected, 2, "1.3"},
        {"target lost",
         [](Rig& r, TempDir& d) {
             flash(r, d, hexFile(3));
             r.target.verdict = [&r](int record, const std::string&, int) {
                 if (record == 2) r.link.failWrite = true;
                 return std::string("~");
             };
         },
         StartMode::Jump, Outcome::Failed, EndReason::TargetLost, std::nullopt, "1.3"},
        {"file not written",
         [](Rig& r, TempDir& d) {
             flash(r, d, hexFile(1));
             r.target.endOfFileReply = "#";
         },
         StartMode::Jump, Outcome::Failed, EndReason::EndNotConfirmed, std::nullopt, "1.3"},
        {"no end marker",
         [](Rig& r, TempDir& d) {
             flash(r, d, hexFile(1));
             r.target.endOfFileReply = "";
         },
         StartMode::Jump, Outcome::Failed, EndReason::NoEndMarker, std::nullopt, "1.3"},
        {"data file missing",
         [](Rig& r, TempDir& d) {
             r.view.ticked[ContentBox::Flash] = true;
             r.view.fields[FileField::Application] = (d.path / "gone.hex").string();
         },
         StartMode::Jump, Outcome::Failed, EndReason::DataFileUnreadable, std::nullopt, "1.3"},
        {"data file too long",
         [](Rig& r, TempDir& d) {
             flash(r, d, hexFile(32767));
             r.settings.checkHexFiles = false; // the counter itself, once the port is open
         },
         StartMode::Jump, Outcome::Failed, EndReason::DataFileUnreadable, std::nullopt, "1.3"},
        {"data file not sound Intel HEX",
         [](Rig& r, TempDir& d) { flash(r, d, ":00000001FE\r\n"); }, StartMode::Jump,
         Outcome::Refused, EndReason::BadHexFile},
        {"package missing",
         [](Rig& r, TempDir& d) {
             r.view.ticked[ContentBox::ControlPackage] = true;
             r.view.fields[FileField::ControlPackage] = (d.path / "gone.hct").string();
         },
         StartMode::Jump, Outcome::Failed, EndReason::BadPackageFile},
        {"package without a version",
         [](Rig& r, TempDir& d) { package(r, d, "\r\napp.hex\r\n\r\n"); }, StartMode::Jump,
         Outcome::Refused, EndReason::BadPackageFile},
        {"package version not a number",
         [](Rig& r, TempDir& d) { package(r, d, "one\r\napp.hex\r\n\r\n"); }, StartMode::Jump,
         Outcome::Failed, EndReason::BadPackageFile},
        {"package cut short", [](Rig& r, TempDir& d) { package(r, d, "1.3\r\napp.hex\r\n"); },
         StartMode::Jump, Outcome::Failed, EndReason::BadPackageFile},
        {"cancelled", [](Rig& r, TempDir&) { r.state.cancelRequested = true; }, StartMode::Wait,
         Outcome::Cancelled, EndReason::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        TempDir dir;
        c.arrange(rig, dir);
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
        if (!rig.link.failClose) {
            EXPECT_FALSE(rig.link.isOpen());
        }
    }
}

} // namespace
} // namespace korvel::test
