#include "ClearBeneath.h"

#include <QEvent>
#include <QRegion>
#include <QWidget>
#include <vector>

namespace korvel {

namespace {

// Keeps the mask of the widget beneath in step with the ones above it.
class MaskFollowsAbove : public QObject {
public:
    MaskFollowsAbove(QWidget* below, std::initializer_list<QWidget*> above)
        : QObject(below), below_(below), above_(above) {
        for (QWidget* widget : above_)
            widget->installEventFilter(this);
        update();
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::ShowToParent:
        case QEvent::HideToParent:
        case QEvent::Move:
        case QEvent::Resize:
            update();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void update() {
        QRegion shown(below_->rect());
        for (const QWidget* widget : above_)
            if (!widget->isHidden()) shown -= widget->geometry().translated(-below_->pos());
        if (shown == QRegion(below_->rect()))
            below_->clearMask();
        else
            below_->setMask(shown);
    }

    QWidget* below_;
    std::vector<QWidget*> above_;
};

} // namespace

void keepClearBeneath(QWidget* below, std::initializer_list<QWidget*> above) {
    new MaskFollowsAbove(below, above);
}

} // namespace korvel
