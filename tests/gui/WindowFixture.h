#pragma once

#include "MainWindow.h"
#include "Patience.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace korvel::testing {

// Runs `act` on the next modal window once it is up, for code that blocks in
// a modal loop (a dialog's exec()); `act` must close it. Stops watching when
// it goes out of scope.
class ModalWatcher {
public:
    explicit ModalWatcher(std::function<void(QWidget*)> act) : act_(std::move(act)) {
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                poll_.stop();
                act_(modal);
            }
        });
        poll_.start(10);
    }

private:
    std::function<void(QWidget*)> act_;
    QTimer poll_;
};

// A main window whose settings live in a fresh folder and whose messages are
// recorded and answered here instead of on screen.
class WindowFixture : public ::testing::Test {
protected:
    WindowFixture() { window = makeWindow(); }

    std::unique_ptr<MainWindow> makeWindow(const QString& settingsFile = {}) {
        return std::make_unique<MainWindow>(options(settingsFile));
    }

    WindowOptions options(const QString& settingsFile = {}) {
        return {settingsFile.isEmpty() ? path("KORVEL_BOOTLOADER.TXT") : settingsFile,
                path("KORVEL_PORTS.TXT"),
                [this](const Message& message) {
                    messages.push_back(message);
                    return answer;
                },
                [this] { return detected; }};
    }

    QString path(const QString& name) const { return folder.filePath(name); }
    const MainWindowControls& controls() const { return window->controls(); }

    QTemporaryDir folder;
    std::vector<Message> messages;
    Answer answer = Answer::Yes;
    std::vector<DetectedPort> detected; // the serial ports the window finds
    std::unique_ptr<MainWindow> window;
};

} // namespace korvel::testing
