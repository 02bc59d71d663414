// The window's progress of a file's transfer, and its refusal of a damaged
// Intel HEX file before the port.
#include "TransferProgress.h"

#include "FakeTime.h"
#include "FileNameField.h"
#include "WindowFixture.h"

#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

namespace korvel::testing {
namespace {

using namespace std::chrono_literals;

TEST(RateAndTimeLeft, SaysTheRateAndTheTimeInWholeUnits) {
    EXPECT_EQ(rateAndTimeLeft(85, 6120), "85 lines/s, 1 min 12 s left");
    EXPECT_EQ(rateAndTimeLeft(2.5, 10), "2.5 lines/s, 4 s left");
    EXPECT_EQ(rateAndTimeLeft(40, 41), "40 lines/s, 2 s left"); // rounded up, never short
    EXPECT_EQ(rateAndTimeLeft(1, 3 * 3600 + 125), "1.0 lines/s, 3 h 2 min left");
    EXPECT_EQ(rateAndTimeLeft(0, 10), "");
}

struct ProgressRig {
    ProgressRig() { clock.now = 5s; }
    QProgressBar bar;
    QLabel timeLeft;
    DownloadState state;
    FakeClock clock;
    TransferProgress progress{bar, timeLeft, state, clock};

    void startFile(int lines) {
        state.lineTotal = static_cast<std::int16_t>(lines - 1); // counted from one less
        state.linesRemaining = state.lineTotal;
        progress.start();
    }
    void sendLines(int lines, Nanoseconds taking) {
        state.linesRemaining = static_cast<std::int16_t>(state.linesRemaining - lines);
        clock.now += taking;
        progress.refresh();
    }
};

TEST(TransferProgress, TheBarFollowsTheLinesSentAndTheTimeComesAfterTwoSeconds) {
    ProgressRig rig;
    rig.startFile(100);
    EXPECT_EQ(rig.bar.maximum(), 100);
    EXPECT_EQ(rig.bar.value(), 0);

    rig.sendLines(30, 1s);
    EXPECT_EQ(rig.bar.value(), 30);
    EXPECT_EQ(rig.timeLeft.text(), ""); // too early to say

    rig.sendLines(30, 2s); // 60 lines in 3 s: 20 a second, 40 to go
    EXPECT_EQ(rig.bar.value(), 60);
    EXPECT_EQ(rig.timeLeft.text(), "20 lines/s, 2 s left");

    rig.sendLines(39, 1s);
    rig.progress.finish(); // the last line; an empty line is never sent
    EXPECT_EQ(rig.bar.value(), 100);
    EXPECT_EQ(rig.timeLeft.text(), "");
}

TEST(TransferProgress, EachFileStartsAfresh) {
    ProgressRig rig;
    rig.startFile(10); // EEPROM
    rig.sendLines(10, 5s);
    rig.progress.finish();
    rig.startFile(1000); // then flash: its own bar and its own two seconds
    EXPECT_EQ(rig.bar.maximum(), 1000);
    EXPECT_EQ(rig.bar.value(), 0);
    rig.sendLines(100, 1s);
    EXPECT_EQ(rig.timeLeft.text(), "");
    rig.sendLines(100, 1s);
    EXPECT_EQ(rig.timeLeft.text(), "100 lines/s, 8 s left");
}

class WindowProgress : public WindowFixture {};

TEST_F(WindowProgress, HiddenWhileIdleInTheBandBelowTheStartButtons) {
    const auto& c = controls();
    window->show();
    EXPECT_TRUE(c.progressBar1->isHidden());
    EXPECT_TRUE(c.label17->isHidden());
    EXPECT_EQ(c.progressBar1->parentWidget(), static_cast<QWidget*>(c.frame4));
    for (QWidget* w : {static_cast<QWidget*>(c.progressBar1), static_cast<QWidget*>(c.label17)}) {
        EXPECT_TRUE(c.frame4->rect().contains(w->geometry()));
        EXPECT_GE(w->y(), c.command6->geometry().bottom());
    }
}

// The whole download runs inside the click: a damaged record ends it before
// the port (which here opens nothing: a port would end it with its own error).
TEST_F(WindowProgress, ADamagedHexFileIsRefusedWithItsLineBeforeThePort) {
    const auto& c = controls();
    QFile file(path("app.hex"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(":0400000001020304F2\r\n:00000001FE\r\n");
    file.close();
    QTest::mouseClick(c.flashCheck, Qt::LeftButton);
    c.text1->setText(path("app.hex"));

    c.command2->click();

    const std::vector<Message> expected = {
        {path("app.hex").toStdString() +
             ", line 2: the checksum is FE; the record needs FF. Nothing was sent.",
         window->windowTitle().toStdString(), Buttons::Ok, Icon::None}};
    EXPECT_EQ(messages, expected);
    EXPECT_EQ(c.label2->text(), "Idle"); // no stage of the port was reached
}

} // namespace
} // namespace korvel::testing
