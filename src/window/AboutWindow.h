#pragma once

#include <QDialog>

class QGroupBox;

namespace korvel {

// The program's title, version and platforms; the start-up splash and the
// Info window. Any key or a click on its frame closes it.
class AboutWindow : public QDialog {
public:
    explicit AboutWindow(QWidget* parent = nullptr);

    // Modal, centred on the screen; returns when it has closed.
    void showModal();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QGroupBox* frame_;
};

} // namespace korvel
