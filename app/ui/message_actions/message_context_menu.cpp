/*
 * Draws the message context menu as a QMenu whose rows are custom widgets. The constructor turns
 * each table entry into a MessageMenuRow wrapped in a QWidgetAction, adding a separator where the
 * entry asks for one. A mouse release on a row, or Return, Enter or Space on the highlighted row,
 * ends in choose, which records the action in chosen_ and closes the menu. rows_ keeps the rows in
 * order for the keyboard walk and for the lookup methods.
 */
#include "ui/message_actions/message_context_menu.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWidgetAction>

#include "localization/localizations.h"
#include "themes/material_icons.h"
#include "themes/theme_manager.h"
#include "ui/common/rounded_window.h"

namespace {
constexpr int kRowHeight = 48;
constexpr int kIconSize = 18;
constexpr int kIconGap = 10;
constexpr int kSidePadding = 16;
}  // namespace

MessageMenuRow::MessageMenuRow(const QString &iconName, const QString &label, bool danger, QWidget *parent)
    : QWidget(parent), iconName_(iconName), label_(label), danger_(danger) {
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    setFixedHeight(kRowHeight);
}

QSize MessageMenuRow::sizeHint() const {
    QFont labelFont = font();
    labelFont.setPixelSize(14);
    const int text = QFontMetrics(labelFont).horizontalAdvance(label_);
    // The width is 16·2 + 18 + 10 + 24 = 84 plus the label's advance, but never below 180. A
    // 60-pixel label gives 144, so 180 is used; a 120-pixel label gives 204.
    return {std::max(180, kSidePadding * 2 + kIconSize + kIconGap + text + 24), kRowHeight};
}

void MessageMenuRow::setHighlighted(bool highlighted) {
    // The row repaints only when the state actually changes.
    if (highlighted_ != highlighted) {
        highlighted_ = highlighted;
        update();
    }
}

void MessageMenuRow::enterEvent(QEnterEvent *event) {
    setHighlighted(true);
    QWidget::enterEvent(event);
}

void MessageMenuRow::leaveEvent(QEvent *event) {
    setHighlighted(false);
    QWidget::leaveEvent(event);
}

void MessageMenuRow::mouseReleaseEvent(QMouseEvent *event) {
    // A release outside the row, after the press was dragged away, does not activate it.
    if (rect().contains(event->position().toPoint())) {
        Q_EMIT activated();
    }
}

void MessageMenuRow::paintEvent(QPaintEvent *) {
    const AppTheme &theme = currentTheme(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (highlighted_) {
        QColor hover = theme.colorScheme.onSurface;
        // The highlight is the on-surface colour at 8% opacity, laid over the whole row.
        hover.setAlphaF(0.08);
        painter.fillRect(rect(), hover);
    }
    const QColor colour = danger_ ? theme.colorScheme.error : theme.colorScheme.onSurface;
    // The icon is centred vertically: in a 48-pixel row its top is at (48 − 18) / 2 = 15.
    const QRectF iconRect(kSidePadding, (height() - kIconSize) / 2.0, kIconSize, kIconSize);
    MaterialIcons::paint(painter, iconRect, iconName_, colour);
    QFont labelFont = font();
    labelFont.setPixelSize(14);
    painter.setFont(labelFont);
    painter.setPen(colour);
    // The label starts 10 pixels right of the icon and stops 16 pixels before the right edge. With
    // the icon ending at x 34, the label starts at x 44.
    const QRect textRect(int(iconRect.right()) + kIconGap, 0, width() - int(iconRect.right()) - kIconGap - kSidePadding,
                         height());
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, label_);
}

MessageContextMenu::MessageContextMenu(const QList<MessageActionTable::Entry> &entries, QWidget *parent)
    : QMenu(parent) {
    setObjectName(QStringLiteral("messageContextMenu"));
    setWindowFlag(Qt::FramelessWindowHint);
    setWindowFlag(Qt::NoDropShadowWindowHint);
    // The corner radius is 10 only when RoundedWindow::prepare succeeds; otherwise the stylesheet
    // draws square corners.
    const int radius = RoundedWindow::prepare(this) ? 10 : 0;
    const AppTheme &theme = currentTheme(parent);
    // The selectors name messageContextMenu, so these rules apply only to this menu and its
    // separators.
    setStyleSheet(QStringLiteral("QMenu#messageContextMenu{background:%1;border:1px solid %2;border-radius:%3px;"
                                 "padding:6px 0px;}"
                                 "QMenu#messageContextMenu::separator{height:1px;background:%2;margin:7px 0px;}")
                      .arg(theme.colorScheme.surface.name(), theme.appColors().divider.name())
                      .arg(radius));
    for (const MessageActionTable::Entry &entry : entries) {
        if (entry.dividerBefore) {
            addSeparator();  // 16 high with its margins
        }
        auto *row = new MessageMenuRow(MessageActionTable::iconName(entry.action),
                                       t(parent, MessageActionTable::labelKey(entry.action)), entry.danger, this);
        // Each row is named menuRow_ plus its value, for example menuRow_delete for remove.
        row->setObjectName(QStringLiteral("menuRow_") + MessageActionTable::value(entry.action));
        auto *action = new QWidgetAction(this);
        action->setDefaultWidget(row);
        addAction(action);
        // The action is copied, so each lambda keeps its own value rather than referring to the
        // loop's entry.
        const MessageAction chosen = entry.action;
        connect(row, &MessageMenuRow::activated, this, [this, chosen] { choose(chosen); });
        rows_.append({entry.action, action});
    }
}

std::optional<MessageAction> MessageContextMenu::execAt(const QPoint &globalPos) {
    // Resetting first keeps a choice from an earlier exec from being returned for a dismissal.
    chosen_.reset();
    exec(globalPos);
    return chosen_;
}

void MessageContextMenu::choose(MessageAction action) {
    chosen_ = action;
    // Closing hides the menu, which fires aboutToHide while chosen_ is already set. That is the
    // moment showContextMenu reads it.
    close();
}

QList<MessageAction> MessageContextMenu::actionsShown() const {
    QList<MessageAction> shown;
    for (const auto &[action, widgetAction] : rows_) {
        shown.append(action);
    }
    return shown;
}

int MessageContextMenu::dividerCount() const {
    int count = 0;
    // Separators are counted from actions(), since rows_ holds only the rows.
    for (const QAction *action : actions()) {
        count += action->isSeparator() ? 1 : 0;
    }
    return count;
}

MessageMenuRow *MessageContextMenu::rowFor(MessageAction action) const {
    for (const auto &[shown, widgetAction] : rows_) {
        if (shown == action) {
            // The first row with that action is returned; an action that is not shown gives null.
            return qobject_cast<MessageMenuRow *>(widgetAction->defaultWidget());
        }
    }
    return nullptr;
}

void MessageContextMenu::highlight(int index) {
    highlighted_ = index;
    for (int i = 0; i < rows_.size(); ++i) {
        // Indices count rows only; separators are not in rows_, so they never take the keyboard
        // highlight.
        if (auto *row = qobject_cast<MessageMenuRow *>(rows_[i].second->defaultWidget())) {
            row->setHighlighted(i == index);
        }
    }
}

void MessageContextMenu::keyPressEvent(QKeyEvent *event) {
    // The rows are widgets of our own, so the keyboard walks them here.
    const int count = int(rows_.size());
    if (count == 0) {
        QMenu::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
        case Qt::Key_Down:
            // With three rows, Down moves from no highlight to 0 and from 2 back to 0. Up moves
            // from no highlight or from 0 to 2.
            highlight(highlighted_ < 0 ? 0 : (highlighted_ + 1) % count);
            return;
        case Qt::Key_Up:
            highlight(highlighted_ <= 0 ? count - 1 : highlighted_ - 1);
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            // With nothing highlighted, these keys are swallowed and the menu stays open.
            if (highlighted_ >= 0) {
                choose(rows_[highlighted_].first);
            }
            return;
        default:
            // Any other key, Escape among them, gets QMenu's usual handling.
            QMenu::keyPressEvent(event);
    }
}
