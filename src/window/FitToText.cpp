#include "FitToText.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>
#include <QVariant>
#include <algorithm>
#include <cmath>
#include <vector>

namespace korvel {

namespace {

constexpr const char* drawnPlace = "korvelDrawnPlace";

QSize textSize(const QWidget* widget, const QString& text) {
    return widget->fontMetrics().size(Qt::TextShowMnemonic, text);
}

// What the widget draws around its text: its size less the room the style
// leaves for the text at that size.
QSize chrome(const QWidget* widget, const QRect& textRoom) {
    return widget->size() - textRoom.size();
}

// The size a widget needs for its text in its font, or an empty size when it
// shows no text of its own.
QSize neededSize(const QWidget* w) {
    if (const auto* label = qobject_cast<const QLabel*>(w)) {
        if (label->text().isEmpty() || label->wordWrap()) return {};
        const QMargins m = label->contentsMargins();
        return textSize(label, label->text()) + QSize(m.left() + m.right() + 2 * label->margin(),
                                                      m.top() + m.bottom() + 2 * label->margin());
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        const bool box = qobject_cast<const QCheckBox*>(button) != nullptr;
        const QRect room = button->style()->subElementRect(
            box ? QStyle::SE_CheckBoxContents : QStyle::SE_PushButtonContents, &option, button);
        return textSize(button, button->text()) + chrome(button, room);
    }
    if (const auto* frame = qobject_cast<const QGroupBox*>(w)) {
        if (frame->title().isEmpty()) return {};
        QStyleOptionGroupBox option;
        option.initFrom(frame);
        option.text = frame->title();
        option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        const QRect title = frame->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                           QStyle::SC_GroupBoxLabel, frame);
        // The title's own indent on both sides.
        return {title.right() + 1 + std::max(title.left(), 0), title.bottom() + 1};
    }
    if (const auto* list = qobject_cast<const QComboBox*>(w)) {
        int widest = 0;
        for (int i = 0; i < list->count(); ++i)
            widest = std::max(widest, textSize(list, list->itemText(i)).width());
        QStyleOptionComboBox option;
        option.initFrom(list);
        option.editable = list->isEditable();
        const QRect room = list->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                         QStyle::SC_ComboBoxEditField, list);
        return QSize(widest, list->fontMetrics().height()) + chrome(list, room);
    }
    // A field's text is the user's: only its height is the field's to give.
    // Its frame on both sides, and a pixel above and below the text.
    if (const auto* field = qobject_cast<const QLineEdit*>(w))
        return {0, field->fontMetrics().height() +
                       2 * field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 2};
    return {};
}

// The named places inside `area` that no layout manages: the controls as
// drawn, not the inner parts a widget places itself.
std::vector<QWidget*> placedWidgets(QWidget* area) {
    std::vector<QWidget*> placed;
    for (QWidget* child : area->findChildren<QWidget*>()) {
        const QWidget* parent = child->parentWidget();
        const QString name = child->objectName();
        if (child->isWindow() || name.isEmpty() || name.startsWith(QLatin1String("qt_")) ||
            (parent && parent->layout() && parent->layout()->indexOf(child) >= 0))
            continue;
        placed.push_back(child);
    }
    return placed;
}

QRect drawnGeometry(QWidget* widget) {
    const QVariant drawn = widget->property(drawnPlace);
    if (drawn.isValid()) return drawn.toRect();
    widget->setProperty(drawnPlace, widget->geometry());
    return widget->geometry();
}

int scaled(int value, double factor) {
    return static_cast<int>(std::ceil(value * factor));
}

} // namespace

void fitToTexts(QWidget* area) {
    const std::vector<QWidget*> placed = placedWidgets(area);
    const QSize drawnArea = drawnGeometry(area).size();
    double across = 1.0, down = 1.0;
    for (QWidget* widget : placed) {
        const QSize drawn = drawnGeometry(widget).size();
        const QSize needed = neededSize(widget);
        if (drawn.width() > 0) across = std::max(across, double(needed.width()) / drawn.width());
        if (drawn.height() > 0) down = std::max(down, double(needed.height()) / drawn.height());
    }
    for (QWidget* widget : placed) {
        const QRect drawn = drawnGeometry(widget);
        // Edges, not sizes, are scaled: neighbours that touched still touch.
        const int left = scaled(drawn.x(), across), top = scaled(drawn.y(), down);
        widget->setGeometry(left, top, scaled(drawn.x() + drawn.width(), across) - left,
                            scaled(drawn.y() + drawn.height(), down) - top);
    }
    area->setFixedSize(scaled(drawnArea.width(), across), scaled(drawnArea.height(), down));
}

} // namespace korvel
