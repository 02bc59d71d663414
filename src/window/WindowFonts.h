#pragma once

#include <QFont>
#include <QString>

namespace korvel {

// The windows were drawn with fonts of one desktop, sized in pixels at 96 dpi.
// Where that family is missing, the nearest widths come from a metric twin of
// Arial or, failing that, a condensed sans serif, which keep the drawn look;
// any wider font makes the places grow (FitToText.h).
inline QFont windowFont(const QString& family, int pixelSize, bool bold = false,
                        bool italic = false) {
    QFont font;
    font.setFamilies({family, QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("DejaVu Sans Condensed")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

} // namespace korvel
