#include "MessageBoxes.h"

#include <QMessageBox>

namespace korvel {

Answer showMessageBox(QWidget* parent, const Message& message) {
    QMessageBox box(parent);
    box.setWindowTitle(QString::fromLocal8Bit(message.title));
    box.setText(QString::fromLocal8Bit(message.text));
    box.setInformativeText(QString::fromLocal8Bit(message.informativeText));
    box.setIcon(message.icon == Icon::Exclamation ? QMessageBox::Warning : QMessageBox::NoIcon);
    if (message.buttons == Buttons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
    return box.exec() == QMessageBox::No ? Answer::No : Answer::Yes;
}

} // namespace korvel
