#include "router/router_view.h"

#include <QSet>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "router/navigator.h"
#include "router/slide_transition.h"
#include "ui/common/ui_notification_listener.h"

RouterView::RouterView(AppRouter &router, const ScreenRegistry &screens, UiNotificationCubit *notifications,
                       QWidget *parent)
    : QWidget(parent), router_(&router), screens_(screens) {
    setObjectName(QStringLiteral("routerView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    outer_ = new QStackedWidget(this);
    layout->addWidget(outer_);
    if (notifications != nullptr) {
        wrapNotification(this, notifications);
    }
    connect(&router, &AppRouter::stackChanged, this, &RouterView::reconcile);
    reconcile();
    GlobalNavigator::instance().attach(this);
}

RouterView::~RouterView() {
    GlobalNavigator::instance().detach(this);
}

RouterView *RouterView::of(const QWidget *widget) {
    for (const QWidget *w = widget; w != nullptr; w = w->parentWidget()) {
        if (auto *view = qobject_cast<RouterView *>(const_cast<QWidget *>(w))) {
            return view;
        }
    }
    return nullptr;
}

QWidget *RouterView::page(quint64 pageKey) const {
    return pages_.value(pageKey).data();
}

QWidget *RouterView::currentPage() const {
    if (!router_ || router_->stack().isEmpty()) {
        return nullptr;
    }
    return page(router_->stack().last().pageKey);
}

QWidget *RouterView::shellFrame(ShellKind shell) const {
    const auto it = shells_.constFind(static_cast<int>(shell));
    return it == shells_.constEnd() ? nullptr : it->frame.data();
}

void RouterView::reconcile() {
    // A screen built here may navigate; that change is applied after this one.
    if (reconciling_) {
        again_ = true;
        return;
    }
    reconciling_ = true;
    do {
        again_ = false;
        reconcileOnce();
    } while (again_);
    reconciling_ = false;
}

RouterView::Shell &RouterView::shellFor(ShellKind kind) {
    Shell &shell = shells_[static_cast<int>(kind)];
    if (!shell.frame) {
        auto *pages = new QStackedWidget;
        pages->setObjectName(QStringLiteral("shellPages"));
        shell.pages = pages;
        shell.frame = screens_.buildShellFrame(kind, pages);
        outer_->addWidget(shell.frame);
    }
    return shell;
}

QStackedWidget *RouterView::containerOf(ShellKind kind) {
    return kind == ShellKind::outermost ? outer_ : shellFor(kind).pages.data();
}

void RouterView::discard(QWidget *widget) {
    if (widget == nullptr) {
        return;
    }
    widget->hide();
    if (auto *stack = qobject_cast<QStackedWidget *>(widget->parentWidget())) {
        stack->removeWidget(widget);
    }
    // Later: the page may be the sender of the navigation that removed it.
    widget->deleteLater();
}

bool RouterView::slides(const RouteState &state) const {
    const RouteDefinition *route = router_ ? router_->definition(state.fullPath) : nullptr;
    return route != nullptr && route->transition == PageTransition::slide;
}

// One reconciliation: picture what is shown, drop the pages and frames that left the
// stack, build and show what is in it, then slide between the pictures.
void RouterView::reconcileOnce() {
    if (!router_) {
        return;
    }
    const QList<RouteState> stack = router_->stack();
    const InUse inUse = inUseBy(stack);
    const quint64 previousTop = topKey_;
    // Taken before anything is hidden: hiding the focused page moves the focus on.
    const QPointer<QWidget> focused = keyboardIn(pages_.value(previousTop));
    const bool uncovers =
        !stack.isEmpty() && stack.last().pageKey != previousTop && pages_.contains(stack.last().pageKey);
    const Slide slide = pictureBeforeChange(stack, inUse);
    dropWhatLeft(inUse);
    showStack(stack);
    if (topKey_ != previousTop && inUse.pageKeys.contains(previousTop) && focused) {
        coveredFocus_.insert(previousTop, focused);
    }
    if (uncovers) {
        giveKeyboardBack(topKey_);
    }
    startSlide(slide);
}

QWidget *RouterView::keyboardIn(QWidget *page) const {
    // The window's focus widget, also while a dialog over it is active.
    QWidget *focused = page != nullptr ? page->window()->focusWidget() : nullptr;
    return focused != nullptr && page->isAncestorOf(focused) ? focused : nullptr;
}

void RouterView::giveKeyboardBack(quint64 pageKey) {
    QWidget *page = pages_.value(pageKey);
    const QPointer<QWidget> remembered = coveredFocus_.take(pageKey);
    if (page == nullptr || !page->isVisible()) {
        return;
    }
    if (remembered && remembered->isVisible() && remembered->isEnabled() && page->isAncestorOf(remembered)) {
        remembered->setFocus(Qt::OtherFocusReason);
    } else {
        page->setFocus(Qt::OtherFocusReason);
    }
}

RouterView::InUse RouterView::inUseBy(const QList<RouteState> &stack) const {
    InUse inUse;
    for (const RouteState &state : stack) {
        inUse.pageKeys.insert(state.pageKey);
        if (const RouteDefinition *route = router_->definition(state.fullPath)) {
            if (route->shell != ShellKind::outermost) {
                inUse.shells.insert(static_cast<int>(route->shell));
            }
        }
    }
    return inUse;
}

RouterView::Slide RouterView::pictureBeforeChange(const QList<RouteState> &stack, const InUse &inUse) {
    // Slides are drawn from pictures: take the one of what is shown before it changes.
    SlideTransition::finishAll(this);
    Slide slide;
    const quint64 previousTop = topKey_;
    const bool topChanges = isVisible() && !stack.isEmpty() && stack.last().pageKey != previousTop;
    slide.pushes = topChanges && !shown_.contains(stack.last().pageKey) && slides(stack.last());
    // A pop uncovers a page that was already there; a page that replaces the top anew
    // comes in with its own transition.
    const bool pops = topChanges && shown_.contains(stack.last().pageKey) && !inUse.pageKeys.contains(previousTop) &&
                      shown_.contains(previousTop) && slides(shown_.value(previousTop));
    if (slide.pushes) {
        slide.before = SlideTransition::opaquePicture(this);
    } else if (pops) {
        if (QWidget *leaving = pages_.value(previousTop); leaving != nullptr && leaving->isVisible()) {
            slide.popped = SlideTransition::opaquePicture(leaving);
            slide.poppedRect = QRect(leaving->mapTo(this, QPoint(0, 0)), leaving->size());
        }
    }
    return slide;
}

void RouterView::dropWhatLeft(const InUse &inUse) {
    for (auto it = pages_.begin(); it != pages_.end();) {
        if (inUse.pageKeys.contains(it.key())) {
            ++it;
            continue;
        }
        discard(it.value());
        shown_.remove(it.key());
        coveredFocus_.remove(it.key());
        it = pages_.erase(it);
    }
    for (auto it = shells_.begin(); it != shells_.end();) {
        if (inUse.shells.contains(it.key())) {
            ++it;
            continue;
        }
        discard(it->frame);
        it = shells_.erase(it);
    }
}

void RouterView::showStack(const QList<RouteState> &stack) {
    QHash<int, QWidget *> topOfShell;
    QWidget *top = nullptr;
    for (const RouteState &state : stack) {
        const RouteDefinition *route = router_->definition(state.fullPath);
        const ShellKind kind = route != nullptr ? route->shell : ShellKind::outermost;
        QPointer<QWidget> &page = pages_[state.pageKey];
        if (!page) {
            QWidget *built = screens_.buildScreen(state);
            containerOf(kind)->addWidget(built);
            page = built;
            shown_.insert(state.pageKey, state);
        } else if (shown_.value(state.pageKey) != state) {
            shown_.insert(state.pageKey, state);
            if (auto *routed = dynamic_cast<RoutedPage *>(page.data())) {
                routed->routeUpdated(state);
            }
        }
        if (!page) {
            continue;  // the update above may have removed it
        }
        if (kind == ShellKind::outermost) {
            top = page;
        } else {
            topOfShell.insert(static_cast<int>(kind), page);
            top = shellFor(kind).frame;
        }
    }
    for (auto it = topOfShell.constBegin(); it != topOfShell.constEnd(); ++it) {
        if (QStackedWidget *pages = shells_.value(it.key()).pages) {
            pages->setCurrentWidget(it.value());
        }
    }
    if (top != nullptr) {
        outer_->setCurrentWidget(top);
    }
    topKey_ = stack.isEmpty() ? 0 : stack.last().pageKey;
}

void RouterView::startSlide(const Slide &slide) {
    if (slide.pushes) {
        if (QWidget *page = pages_.value(topKey_)) {
            const QPixmap arriving = SlideTransition::pictureOf(page, this);
            SlideTransition::start(this, slide.before, arriving, QRect(page->mapTo(this, QPoint(0, 0)), page->size()),
                                   SlideTransition::Direction::in);
        }
    } else if (!slide.popped.isNull()) {
        SlideTransition::start(this, SlideTransition::opaquePicture(this), slide.popped, slide.poppedRect,
                               SlideTransition::Direction::out);
    }
}
