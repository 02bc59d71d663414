// Every text of the windows has the room it needs in the font in use: DejaVu
// Sans (a minimal Debian's only font) at the windows' own size and at 1.5
// times it. The room is where the style draws the text, so a cut text fails.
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
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>
#include <cmath>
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

QString visibleText(const QString& text) {
    QString shown = text;
    return shown.remove(QRegularExpression(QStringLiteral("&(?!&)")));
}

// The text a widget shows and the room its style gives it; none for widgets
// without a text of their own (fields hold the user's names: only their
// height is theirs).
struct Room {
    QString text;
    QSize needed;
    QRect room;
};

std::optional<Room> roomOf(QWidget* w) {
    const QFontMetrics metrics = w->fontMetrics();
    const auto sized = [&](const QString& text) {
        return metrics.size(Qt::TextShowMnemonic, text);
    };
    if (auto* label = qobject_cast<QLabel*>(w)) {
        if (label->text().isEmpty()) return std::nullopt;
        if (label->wordWrap()) // wraps: its lines must fit, one under the other
            return Room{label->text(),
                        metrics
                            .boundingRect(label->contentsRect(),
                                          Qt::TextWordWrap | int(label->alignment()), label->text())
                            .size(),
                        label->contentsRect()};
        return Room{label->text(), sized(label->text()),
                    label->contentsRect().marginsRemoved(QMargins(
                        label->margin(), label->margin(), label->margin(), label->margin()))};
    }
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        if (button->text().isEmpty()) return std::nullopt;
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        const bool box = qobject_cast<QCheckBox*>(button) != nullptr;
        return Room{button->text(), sized(button->text()),
                    button->style()->subElementRect(box ? QStyle::SE_CheckBoxContents
                                                        : QStyle::SE_PushButtonContents,
                                                    &option, button)};
    }
    if (auto* frame = qobject_cast<QGroupBox*>(w)) {
        if (frame->title().isEmpty()) return std::nullopt;
        QStyleOptionGroupBox option;
        option.initFrom(frame);
        option.text = frame->title();
        option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        const QRect title = frame->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                           QStyle::SC_GroupBoxLabel, frame);
        // The style sizes the title to its text; it must lie inside the frame.
        return Room{frame->title(), title.size(), title.intersected(frame->rect())};
    }
    if (auto* list = qobject_cast<QComboBox*>(w)) {
        if (list->isEditable()) return std::nullopt; // the user's text, as in a field
        QStyleOptionComboBox option;
        option.initFrom(list);
        return Room{list->currentText(), sized(list->currentText()),
                    list->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                  QStyle::SC_ComboBoxEditField, list)};
    }
    if (auto* field = qobject_cast<QLineEdit*>(w))
        return Room{QStringLiteral("(a line of text)"), QSize(0, metrics.height()),
                    field->rect().marginsRemoved(QMargins(2, 2, 2, 2))};
    return std::nullopt;
}

std::vector<std::string> cutTexts(QWidget* top) {
    std::vector<std::string> cut;
    for (QWidget* w : top->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(top)) continue;
        const auto room = roomOf(w);
        if (!room) continue;
        if (room->needed.width() > room->room.width() ||
            room->needed.height() > room->room.height())
            cut.push_back(
                w->objectName().toStdString() + " \"" + visibleText(room->text).toStdString() +
                "\" needs " + std::to_string(room->needed.width()) + "x" +
                std::to_string(room->needed.height()) + ", has " +
                std::to_string(room->room.width()) + "x" + std::to_string(room->room.height()));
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
