// Every text of the windows is shown whole in the font in use: DejaVu Sans (a
// minimal Debian's only font) at the windows' own size and at 1.5 times it.
// What the widget draws of its text is compared with the text drawn with all
// the room it wants, so a text cut anywhere, by anything, fails.
#include "AboutWindow.h"
#include "FitToText.h"
#include "PortSetupDialog.h"
#include "WindowFixture.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <algorithm>
#include <cmath>
#include <functional>
#include <gmock/gmock.h>
#include <optional>

namespace korvel::testing {
namespace {

const QString dejaVu = QStringLiteral("DejaVu Sans");

// Every font set on the way down becomes DejaVu Sans, `scale` times its size.
void useDejaVu(QWidget* top, double scale) {
    QList<QWidget*> widgets = top->findChildren<QWidget*>();
    widgets.prepend(top);
    for (QWidget* w : widgets) {
        if (w != top && !w->testAttribute(Qt::WA_SetFont)) continue;
        QFont font = w->font();
        font.setFamilies({dejaVu});
        if (font.pixelSize() > 0)
            font.setPixelSize(static_cast<int>(std::lround(font.pixelSize() * scale)));
        else
            font.setPointSizeF(font.pointSizeF() * scale);
        w->setFont(font);
    }
}

// A text a widget shows, and how to change it for a moment.
struct ShownText {
    QString text;
    std::function<void(const QString&)> set;
    int flags = 0;                // how the widget lays the text out
    int wrapWidth = 0;            // a label that wraps: the width of its lines
    bool widthIsTheUsers = false; // a field: its text scrolls, only its height counts
    QString held = {};            // a field's own text, given back afterwards
};

int mnemonicFlags(const QWidget* w) {
    return w->style()->styleHint(QStyle::SH_UnderlineShortcut, nullptr, w)
               ? int(Qt::TextShowMnemonic)
               : int(Qt::TextShowMnemonic | Qt::TextHideMnemonic);
}

// None for widgets without a text of their own.
std::optional<ShownText> shownText(QWidget* w) {
    if (auto* label = qobject_cast<QLabel*>(w)) {
        if (label->text().isEmpty()) return std::nullopt;
        ShownText shown{label->text(), [label](const QString& t) { label->setText(t); },
                        label->buddy() ? mnemonicFlags(label) : 0};
        if (label->wordWrap()) {
            shown.flags |= int(label->alignment()) | Qt::TextWordWrap;
            shown.wrapWidth = label->contentsRect().width() - 2 * label->margin();
        }
        return shown;
    }
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        if (button->text().isEmpty()) return std::nullopt;
        return ShownText{button->text(), [button](const QString& t) { button->setText(t); },
                         mnemonicFlags(button)};
    }
    if (auto* frame = qobject_cast<QGroupBox*>(w)) {
        if (frame->title().isEmpty()) return std::nullopt;
        return ShownText{frame->title(), [frame](const QString& t) { frame->setTitle(t); },
                         mnemonicFlags(frame)};
    }
    if (auto* list = qobject_cast<QComboBox*>(w)) {
        if (list->isEditable() || list->currentText().isEmpty()) return std::nullopt;
        const int shown = list->currentIndex();
        return ShownText{list->currentText(),
                         [list, shown](const QString& t) { list->setItemText(shown, t); }};
    }
    // The user's names: a line of tall and deep letters stands in for them.
    if (auto* field = qobject_cast<QLineEdit*>(w)) {
        ShownText shown{QStringLiteral("ÅÉgjpqy|"),
                        [field](const QString& t) { field->setText(t); }};
        shown.widthIsTheUsers = true;
        shown.held = field->text();
        return shown;
    }
    return std::nullopt;
}

// The pixels where two pictures of the same size differ.
QRect differingPixels(const QImage& a, const QImage& b) {
    int left = a.width(), top = a.height(), right = -1, bottom = -1;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// With its alpha: a label without a background of its own draws its text
// into nothing else.
QImage picture(QWidget* w) {
    return w->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// The ink of the text as the widget draws it: the widget drawn with its text
// against the widget drawn with a blank in its place.
QRect inkInWidget(QWidget* w, const ShownText& shown) {
    shown.set(shown.text);
    const QImage withText = picture(w);
    shown.set(QStringLiteral(" "));
    const QImage blank = picture(w);
    shown.set(shown.widthIsTheUsers ? shown.held : shown.text);
    return differingPixels(withText, blank);
}

// The ink of the same text in the same font and colours with all the room it wants.
QRect inkWithRoom(const QWidget* w, const ShownText& shown) {
    const QFontMetrics metrics = w->fontMetrics();
    const int width = shown.wrapWidth > 0
                          ? shown.wrapWidth
                          : metrics.horizontalAdvance(shown.text) + 4 * metrics.height();
    const QRect room(2 * metrics.height(), 2 * metrics.height(), width, 100 * metrics.height());
    QImage page(room.width() + 4 * metrics.height(), room.height() + 4 * metrics.height(),
                QImage::Format_RGB32);
    page.fill(w->palette().color(w->backgroundRole()));
    const QImage blank = page;
    QPainter painter(&page);
    painter.setFont(w->font());
    painter.setPen(w->palette().color(w->foregroundRole()));
    painter.drawText(room, shown.flags, shown.text);
    painter.end();
    return differingPixels(page, blank);
}

// What the user would miss: each text drawn whole inside its widget, and each
// widget with a text inside its parent. A pixel of slack for the edges of
// anti-aliased letters, which a paler colour may round to the background.
std::vector<std::string> cutTexts(QWidget* top) {
    std::vector<std::string> cut;
    for (QWidget* w : top->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(top)) continue;
        const auto shown = shownText(w);
        if (!shown) continue;
        const std::string name =
            w->objectName().toStdString() + " \"" + shown->text.toStdString() + "\"";
        if (!w->parentWidget()->rect().contains(w->geometry()))
            cut.push_back(name + " lies partly outside " +
                          w->parentWidget()->objectName().toStdString());
        const QRect drawn = inkInWidget(w, *shown), whole = inkWithRoom(w, *shown);
        const bool widthCut = !shown->widthIsTheUsers && drawn.width() < whole.width() - 1;
        if (widthCut || drawn.height() < whole.height() - 1)
            cut.push_back(name + " shows " + std::to_string(drawn.width()) + "x" +
                          std::to_string(drawn.height()) + " pixels of its " +
                          std::to_string(whole.width()) + "x" + std::to_string(whole.height()));
    }
    return cut;
}

class TextsFit : public WindowFixture, public ::testing::WithParamInterface<double> {
protected:
    void SetUp() override {
        if (!QFontDatabase::families().contains(dejaVu))
            GTEST_SKIP() << "DejaVu Sans is not installed (fonts-dejavu-core)";
    }
};

TEST_P(TextsFit, MainWindow) {
    useDejaVu(window.get(), GetParam());
    QWidget* client = window->centralWidget();
    fitToTexts(client);
    window->show();
    EXPECT_THAT(cutTexts(window.get()), ::testing::IsEmpty());
    // It may grow, never shrink; the start buttons still share one place.
    EXPECT_GE(client->width(), 711);
    EXPECT_GE(client->height(), 257);
    EXPECT_EQ(controls().command2->geometry(), controls().command6->geometry());
}

TEST_P(TextsFit, AboutWindow) {
    AboutWindow about;
    useDejaVu(&about, GetParam());
    fitToTexts(&about);
    about.show();
    EXPECT_THAT(cutTexts(&about), ::testing::IsEmpty());
    EXPECT_GE(about.width(), 537);
}

TEST_P(TextsFit, PortSetup) {
    PortSetupDialog dialog(
        path("KORVEL_PORTS.TXT"), [] { return std::vector<DetectedPort>{}; }, 1,
        options().showMessage);
    useDejaVu(&dialog, GetParam());
    dialog.show();
    dialog.layout()->activate();
    EXPECT_THAT(cutTexts(&dialog), ::testing::IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(DejaVuSans, TextsFit, ::testing::Values(1.0, 1.5), [](const auto& info) {
    return info.param == 1.0 ? std::string("AtItsSize") : std::string("AtOneAndAHalfTimes");
});

} // namespace
} // namespace korvel::testing
