#include "ProgramIcon.h"

#include "ProgramInfo.h"

#include <QIcon>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace korvel::testing {
namespace {

// Points Qt's icon theme lookup at one folder for the length of a test.
class IconThemeFolder {
public:
    explicit IconThemeFolder(const QStringList& paths)
        : savedPaths_(QIcon::themeSearchPaths()), savedTheme_(QIcon::themeName()) {
        QIcon::setThemeSearchPaths(paths);
        QIcon::setThemeName(QStringLiteral("hicolor")); // as main() does without a desktop theme
    }
    ~IconThemeFolder() {
        QIcon::setThemeSearchPaths(savedPaths_);
        QIcon::setThemeName(savedTheme_);
    }

private:
    QStringList savedPaths_;
    QString savedTheme_;
};

// The icon files the build installs, found as an installed program finds them.
TEST(ProgramIcon, ComesFromTheInstalledIconTheme) {
    // The hicolor theme's index comes from the system, as for the installed program.
    const IconThemeFolder theme(
        {QStringLiteral(KORVEL_ICON_THEMES_DIR), QStringLiteral("/usr/share/icons")});
    const QIcon icon = programIcon();
    EXPECT_EQ(icon.name(), program::appId);
    const QImage shown = icon.pixmap(48).toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(shown, programIconImage(48).convertToFormat(QImage::Format_ARGB32));
}

TEST(ProgramIcon, IsDrawnWhenNoThemeHasIt) {
    QTemporaryDir empty;
    const IconThemeFolder theme({empty.path()});
    const QIcon icon = programIcon();
    EXPECT_TRUE(icon.name().isEmpty());
    EXPECT_EQ(icon.availableSizes(), (QList<QSize>{{16, 16}, {32, 32}, {64, 64}}));
    EXPECT_EQ(icon.pixmap(32).toImage().convertToFormat(QImage::Format_ARGB32),
              programIconImage(32).convertToFormat(QImage::Format_ARGB32));
}

TEST(ProgramIcon, VectorFileDrawsTheSameShapes) {
    const QString svg = QString::fromUtf8(programIconSvg());
    EXPECT_TRUE(svg.startsWith("<svg ")) << svg.toStdString();
    EXPECT_EQ(svg.count("<line "), 11); // eight pins, the arrow's three strokes
    EXPECT_EQ(svg.count("<rect "), 1);
    EXPECT_TRUE(svg.trimmed().endsWith("</svg>"));
}

} // namespace
} // namespace korvel::testing
