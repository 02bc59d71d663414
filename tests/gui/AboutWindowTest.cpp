#include "AboutWindow.h"

#include "WindowFixture.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace korvel::testing {
namespace {

TEST(AboutWindow, ShowsTitleAndVersion) {
    korvel::AboutWindow about;
    EXPECT_EQ(about.findChild<QLabel*>("lblProductName")->text(), "Korvel_Bootloader");
    EXPECT_EQ(about.findChild<QLabel*>("lblVersion")->text(), "Version 2.1.1");
}

// The system this build was made for.
TEST(AboutWindow, NamesThePlatformOfThisBuild) {
    korvel::AboutWindow about;
#if defined(__linux__)
    EXPECT_EQ(about.findChild<QLabel*>("lblPlatform")->text(), "Linux");
#elif defined(_WIN32)
    EXPECT_EQ(about.findChild<QLabel*>("lblPlatform")->text(), "Windows 10, 11");
#endif
}

TEST(AboutWindow, AnyKeyClosesItButABareModifierDoesNot) {
    korvel::AboutWindow about;
    about.show();
    QTest::keyClick(&about, Qt::Key_Shift);
    EXPECT_TRUE(about.isVisible());
    QTest::keyClick(&about, Qt::Key_A);
    EXPECT_FALSE(about.isVisible());
}

TEST(AboutWindow, ClickOnTheFrameClosesIt) {
    korvel::AboutWindow about;
    about.show();
    QTest::mouseClick(about.findChild<QGroupBox*>("Frame1"), Qt::LeftButton, {}, QPoint(300, 60));
    EXPECT_FALSE(about.isVisible());
}

// Closed while it is being shown (Wine delivers timers while it maps a
// window): the modal wait must not outlive it.
TEST(AboutWindow, ClosedWhileBeingShownEndsTheModalWait) {
    korvel::AboutWindow about;
    struct CloseOnShow : QObject {
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Show) static_cast<QDialog*>(watched)->accept();
            return false;
        }
    } closeOnShow;
    about.installEventFilter(&closeOnShow);
    bool stillWaiting = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        stillWaiting = true;
        about.close();
        QApplication::exit(); // ends the wait of a window already hidden
    });
    guard.start(3000);
    about.showModal();
    EXPECT_FALSE(stillWaiting);
    EXPECT_FALSE(about.isVisible());
}

using AboutFromTheWindow = WindowFixture;

// Timer2 runs from the window's creation: an About window opened with Info
// before it fires is closed by it. Its four seconds are cut short here.
TEST_F(AboutFromTheWindow, InfoWindowOpenedEarlyIsClosedByTheStartUpTimer) {
    auto* timer2 = window->findChild<QTimer*>("Timer2");
    ASSERT_NE(timer2, nullptr);
    EXPECT_EQ(timer2->interval(), 4000);
    timer2->start(50);

    bool stillOpen = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            stillOpen = true;
            modal->close();
        }
    });
    guard.start(3000);
    controls().command5->click(); // returns when the About window has closed
    EXPECT_FALSE(stillOpen);
    EXPECT_FALSE(timer2->isActive()) << "fires once per run";
}

} // namespace
} // namespace korvel::testing
