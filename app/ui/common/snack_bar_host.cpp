#include "ui/common/snack_bar_host.h"

#include <QEvent>

SnackBarHost *SnackBarHost::of(QWidget *context) {
    if (context == nullptr) {
        return nullptr;
    }
    QWidget *window = context->window();
    if (auto *existing = window->findChild<SnackBarHost *>(QString(), Qt::FindDirectChildrenOnly)) {
        return existing;
    }
    return new SnackBarHost(window);
}

SnackBarHost::SnackBarHost(QWidget *window) : QWidget(window) {
    setObjectName(QStringLiteral("snackBarHost"));
    setAttribute(Qt::WA_TranslucentBackground);
    // A bar without an action takes no input: clicks, the wheel and drops go to what lies
    // under it, so a bar over the composer never keeps the user from clicking into it and
    // typing. A bar with an action takes clicks on its own area, for its button.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hide();
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &SnackBarHost::hideCurrentSnackBar);
    window->installEventFilter(this);
}

void SnackBarHost::showSnackBar(const SnackBarOptions &options) {
    pending_.enqueue(options);
    if (!current_) {
        showNext();
    }
}

void SnackBarHost::hideCurrentSnackBar() {
    timer_.stop();
    if (current_) {
        const QString message = current_->options().message;
        current_->hide();
        current_->deleteLater();
        current_ = nullptr;
        Q_EMIT snackBarHidden(message);
    }
    showNext();
}

void SnackBarHost::clearSnackBars() {
    pending_.clear();
    hideCurrentSnackBar();
}

void SnackBarHost::showNext() {
    if (pending_.isEmpty()) {
        hide();
        return;
    }
    const SnackBarOptions options = pending_.dequeue();
    current_ = new SnackBarWidget(options, this);
    setAttribute(Qt::WA_TransparentForMouseEvents, current_->actionButton() == nullptr);
    if (options.onAction) {
        connect(current_, &SnackBarWidget::actionTriggered, this, [this, action = options.onAction] {
            hideCurrentSnackBar();
            action();  // after the bar is gone: a bar the action posts shows at once
        });
    }
    relayout();
    current_->show();
    show();
    raise();
    timer_.start(options.duration);
    Q_EMIT snackBarShown(options.message);
}

void SnackBarHost::relayout() {
    QWidget *window = parentWidget();
    if (window == nullptr || !current_) {
        return;
    }
    // A floating bar of a readable line length, centred at the bottom, not a full-width strip.
    const int width = qMin(kMaxWidth, qMax(0, window->width() - 2 * kSideMargin));
    // A very long message must not bury the window: the bar takes at most half of it.
    const int height = qMin(current_->heightForWidth(width), qMax(0, window->height() / 2));
    setGeometry((window->width() - width) / 2, window->height() - kBottomMargin - height, width, height);
    current_->setGeometry(0, 0, width, height);
}

bool SnackBarHost::eventFilter(QObject *watched, QEvent *event) {
    if (watched == parentWidget()) {
        switch (event->type()) {
            case QEvent::Resize:
                relayout();
                break;
            case QEvent::ChildAdded:
            case QEvent::ChildPolished:
                // A child added later would cover the bar; stay on top of the window's children.
                if (current_) {
                    raise();
                }
                break;
            default:
                break;
        }
    }
    return QWidget::eventFilter(watched, event);
}
