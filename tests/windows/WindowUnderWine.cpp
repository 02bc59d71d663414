// Drives the real window, with its desktop settings and real message boxes, as
// a person would: run under Wine on Xvfb by window-under-wine.sh.
//   window-under-wine REPORT PORT_NUMBER FILE [SCREENSHOT]
// Reports what the window shows after its start-up (the settings read back),
// then chooses the port, ticks Application Code, types the file name, presses
// Enter (jump mode), answers the messages and presses Exit. REPORT gets one
// line per finding ("message: TEXT | DETAILS", "port: N", ...) in that order.
#include "FileNameField.h"
#include "MainWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <cstdio>

namespace {

using korvel::MainWindow;

class Report {
public:
    explicit Report(const QString& path) : file_(path) {
        if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    }
    void line(const QString& text) {
        file_.write(text.toUtf8() + '\n');
        file_.flush();
    }

private:
    QFile file_;
};

// Message boxes are answered as they come, their texts reported. The
// start-up About window closes itself after 4 s; one still up long after
// that is closed as a person would, and said.
void answerMessageBoxes(Report& report) {
    auto* poll = new QTimer(qApp);
    QElapsedTimer started;
    started.start();
    QObject::connect(poll, &QTimer::timeout, [&report, started] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->objectName() == QLatin1String("frmSplash") &&
            started.elapsed() > 30'000) {
            report.line(QStringLiteral("about: closed by a click"));
            modal->close();
            return;
        }
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box || !box->isVisible()) return;
        report.line(QStringLiteral("message: ") + box->text() + QStringLiteral(" | ") +
                    box->informativeText().replace(QLatin1Char('\n'), QLatin1Char(' ')));
        box->done(QMessageBox::Ok);
    });
    poll->start(50);
}

void takeScreenshot(const MainWindow& window, const QString& path) {
    QScreen* screen = window.screen();
    const QRect frame = window.frameGeometry();
    const QPixmap shot =
        screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    if (!shot.save(path, "PNG")) std::fprintf(stderr, "cannot save %s\n", qPrintable(path));
}

void readBack(const MainWindow& window, Report& report) {
    const auto& c = window.controls();
    report.line(QStringLiteral("port: %1").arg(c.combo1->currentIndex() + 1));
    report.line(QStringLiteral("application file: ") + c.text1->text());
    report.line(QStringLiteral("application code: %1").arg(c.flashCheck->isChecked()));
    report.line(QStringLiteral("start-up: done"));
}

void download(MainWindow& window, Report& report, int port, const QString& file,
              const QString& screenshot) {
    const auto& c = window.controls();
    c.combo1->setFocus();
    c.combo1->setCurrentIndex(port - 1);
    if (!c.flashCheck->isChecked()) QTest::mouseClick(c.flashCheck, Qt::LeftButton);
    if (c.controlCheck->isChecked()) QTest::mouseClick(c.controlCheck, Qt::LeftButton);
    c.text1->clear();
    QTest::keyClicks(c.text1, file);
    if (!screenshot.isEmpty()) {
        QTest::qWait(300); // Wine paints the frame after Qt has drawn its part
        takeScreenshot(window, screenshot);
    }
    QTest::keyClick(c.text1, Qt::Key_Return);
    report.line(QStringLiteral("download: done"));
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: window-under-wine REPORT PORT FILE [SCREENSHOT]\n");
        return 2;
    }
    Report report(args[1]);
    // Bounded, in case a message box or a wait never ends.
    QTimer::singleShot(90'000, [&report] {
        report.line(QStringLiteral("timeout"));
        QApplication::exit(3);
    });
    answerMessageBoxes(report);

    MainWindow window(korvel::WindowOptions::forDesktop());
    window.startUp();
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) report.line(QStringLiteral("not shown"));
    readBack(window, report);
    download(window, report, args[2].toInt(), args[3], args.value(4));
    // The download (and its message) ran inside the Enter key's handling.
    QTest::mouseClick(window.controls().command3, Qt::LeftButton); // Exit
    report.line(QStringLiteral("ended: %1").arg(window.hasEnded()));
    return window.hasEnded() ? 0 : 1;
}
