// Writes the program icon into an icon theme folder:
//   korvel-icon-files THEME_DIR NAME SIZE...
// gives THEME_DIR/scalable/apps/NAME.svg and THEME_DIR/SIZExSIZE/apps/NAME.png.
#include "ProgramIcon.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

namespace {

bool write(const QString& path, const QByteArray& bytes) {
    // The result of mkpath is not looked at: a folder it could not make shows up as a failed open
    // below.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // Success needs the open, every byte written and the flush.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 3) {
        std::fputs("usage: korvel-icon-files THEME_DIR NAME SIZE...\n", stderr);
        return 2;
    }
    const QString themeDir = QString::fromLocal8Bit(argv[1]);
    const QString name = QString::fromLocal8Bit(argv[2]);
    bool ok = write(themeDir + "/scalable/apps/" + name + ".svg", korvel::programIconSvg());
    for (int i = 3; i < argc; ++i) {
        // toInt gives 0 for text that is not a number, so such a size fails size > 0; once ok is
        // false the && chain stops and later sizes are skipped. Size 48 gives
        // THEME_DIR/48x48/apps, since %2 is filled twice.
        const int size = QString::fromLocal8Bit(argv[i]).toInt();
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(themeDir).arg(size);
        ok = ok && size > 0 && QDir().mkpath(folder) &&
             korvel::programIconImage(size).save(folder + "/" + name + ".png", "PNG");
    }
    if (!ok) std::fputs("korvel-icon-files: could not write the icon files\n", stderr);
    return ok ? 0 : 1;
}
