#include "ProgramIcon.h"

#include "ProgramInfo.h"

#include <QPainter>
#include <QPixmap>

namespace korvel {

namespace {

// Drawn on a 32 x 32 grid.
constexpr qreal grid = 32;

struct Line {
    qreal x1, y1, x2, y2;
};

constexpr QColor pinColour(60, 60, 60);
constexpr qreal pinWidth = 2;
constexpr QColor bodyColour(40, 40, 40);
constexpr QRectF body(9, 5, 14, 24);
constexpr qreal bodyCorner = 2;
constexpr QColor arrowColour(128, 128, 0);
constexpr qreal arrowWidth = 3;
constexpr Line arrow[] = {{16, 2, 16, 14}, {12, 10, 16, 14}, {20, 10, 16, 14}};

QList<Line> pins() {
    QList<Line> lines;
    for (int pin = 0; pin < 4; ++pin) {
        const qreal y = 9 + pin * 5;
        lines.append({4, y, 9, y});
        lines.append({23, y, 28, y});
    }
    return lines;
}

void paint(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(pinColour, pinWidth));
    for (const Line& l : pins())
        painter.drawLine(QLineF(l.x1, l.y1, l.x2, l.y2));
    painter.setBrush(bodyColour);
    painter.drawRoundedRect(body, bodyCorner, bodyCorner);
    painter.setPen(QPen(arrowColour, arrowWidth));
    for (const Line& l : arrow)
        painter.drawLine(QLineF(l.x1, l.y1, l.x2, l.y2));
}

QString svgLine(const Line& l) {
    return QStringLiteral(R"(    <line x1="%1" y1="%2" x2="%3" y2="%4"/>)"
                          "\n")
        .arg(l.x1)
        .arg(l.y1)
        .arg(l.x2)
        .arg(l.y2);
}

QIcon drawnIcon() {
    QIcon icon;
    for (const int size : {16, 32, 64})
        icon.addPixmap(QPixmap::fromImage(programIconImage(size)));
    return icon;
}

} // namespace

QImage programIconImage(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.scale(size / grid, size / grid);
    paint(painter);
    return image;
}

QByteArray programIconSvg() {
    // As QPainter does: square line ends, and the body outlined with the pins' pen.
    QString svg =
        QStringLiteral(
            R"(<svg xmlns="http://www.w3.org/2000/svg" width="%1" height="%1" viewBox="0 0 %1 %1">)"
            "\n"
            R"(  <g stroke="%2" stroke-width="%3" stroke-linecap="square">)"
            "\n")
            .arg(grid)
            .arg(pinColour.name())
            .arg(pinWidth);
    for (const Line& l : pins())
        svg += svgLine(l);
    svg += QStringLiteral(
               R"(    <rect x="%1" y="%2" width="%3" height="%4" rx="%5" ry="%5" fill="%6"/>)"
               "\n  </g>\n")
               .arg(body.x())
               .arg(body.y())
               .arg(body.width())
               .arg(body.height())
               .arg(bodyCorner)
               .arg(bodyColour.name());
    svg += QStringLiteral(R"(  <g stroke="%1" stroke-width="%2" stroke-linecap="square">)"
                          "\n")
               .arg(arrowColour.name())
               .arg(arrowWidth);
    for (const Line& l : arrow)
        svg += svgLine(l);
    svg += QStringLiteral("  </g>\n</svg>\n");
    return svg.toUtf8();
}

QIcon programIcon() {
    return QIcon::fromTheme(program::appId, drawnIcon());
}

} // namespace korvel
