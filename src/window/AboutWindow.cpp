#include "AboutWindow.h"

#include "FitToText.h"
#include "ProgramInfo.h"
#include "WindowFonts.h"

#include <QEventLoop>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>

namespace korvel {

namespace {

// Outer size 543 x 210 at 96 dpi, less the dialog border.
constexpr int clientWidth = 537;
constexpr int clientHeight = 204;

QLabel* label(QWidget* parent, const char* name, const QString& text, const QRect& place,
              Qt::Alignment alignment, const QFont& f) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(place);
    l->setAlignment(alignment | Qt::AlignVCenter);
    l->setFont(f);
    return l;
}

enum class KeepEdge { Left, Right };

// Grows or shrinks a label to its text.
void sizeToText(QLabel* l, KeepEdge keep = KeepEdge::Left) {
    const QRect before = l->geometry();
    l->adjustSize();
    if (keep == KeepEdge::Right)
        l->move(before.right() - l->width() + 1, before.top());
    else
        l->move(before.topLeft());
}

bool isBareModifier(int key) {
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt ||
           key == Qt::Key_Meta || key == Qt::Key_AltGr;
}

} // namespace

AboutWindow::AboutWindow(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint), frame_(new QGroupBox(this)) {
    setObjectName(QStringLiteral("frmSplash"));
    setFixedSize(clientWidth, clientHeight);
    frame_->setObjectName(QStringLiteral("Frame1"));
    frame_->setGeometry(8, 8, 527, 189);
    frame_->installEventFilter(this);

    auto* product =
        label(frame_, "lblProductName", program::title, {24, 24, 478, 43}, Qt::AlignHCenter,
              windowFont(QStringLiteral("MS Sans Serif"), 32, true, true));
    QPalette olive = product->palette();
    olive.setColor(QPalette::WindowText, QColor(128, 128, 0));
    product->setPalette(olive);

    auto* platform = label(frame_, "lblPlatform", program::platforms, {272, 80, 223, 19},
                           Qt::AlignRight, windowFont(QStringLiteral("Arial"), 16, true));
    platform->setAttribute(Qt::WA_TranslucentBackground);
    // The platform's name differs in length from build to build; it keeps the
    // right edge of its place, under the end of the title.
    sizeToText(platform, KeepEdge::Right);
    auto* version = label(frame_, "lblVersion", program::versionText(), {352, 112, 59, 19},
                          Qt::AlignRight, windowFont(QStringLiteral("Arial"), 16, true));
    sizeToText(version);
    label(frame_, "lblCopyright", program::copyright, {352, 136, 161, 17}, Qt::AlignLeft,
          windowFont(QStringLiteral("Arial"), 11, false));
    label(frame_, "lblCompany", program::company, {352, 152, 161, 17}, Qt::AlignLeft,
          windowFont(QStringLiteral("Arial"), 11, false));
    label(frame_, "Label1", program::webAddress, {16, 152, 177, 17}, Qt::AlignHCenter,
          windowFont(QStringLiteral("MS Sans Serif"), 13, true));
    fitToTexts(this);
}

void AboutWindow::showModal() {
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // Not exec(): a system that delivers timers while it maps a window (Wine
    // does, on a busy machine) may close it inside show(), and exec() would
    // then wait for a window nobody sees.
    setWindowModality(Qt::ApplicationModal);
    QEventLoop untilClosed;
    connect(this, &QDialog::finished, &untilClosed, &QEventLoop::quit);
    connect(this, &QObject::destroyed, &untilClosed, &QEventLoop::quit);
    setResult(0);
    show();
    if (isVisible()) untilClosed.exec(QEventLoop::DialogExec);
}

void AboutWindow::keyPressEvent(QKeyEvent* event) {
    if (isBareModifier(event->key())) return;
    accept();
}

// Labels take no clicks, so a click anywhere inside the frame reaches it.
bool AboutWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == frame_ && event->type() == QEvent::MouseButtonPress) {
        accept();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace korvel
