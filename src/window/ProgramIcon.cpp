#include "ProgramIcon.h"

#include <QPainter>
#include <QPixmap>

namespace korvel {

QIcon programIcon() {
    QIcon icon;
    for (const int size : {16, 32, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(size / 32.0, size / 32.0);
        painter.setPen(QPen(QColor(60, 60, 60), 2));
        for (int pin = 0; pin < 4; ++pin) {
            const int y = 9 + pin * 5;
            painter.drawLine(4, y, 9, y);
            painter.drawLine(23, y, 28, y);
        }
        painter.setBrush(QColor(40, 40, 40));
        painter.drawRoundedRect(QRectF(9, 5, 14, 24), 2, 2);
        painter.setPen(QPen(QColor(128, 128, 0), 3));
        painter.drawLine(16, 2, 16, 14);
        painter.drawLine(12, 10, 16, 14);
        painter.drawLine(20, 10, 16, 14);
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace korvel
