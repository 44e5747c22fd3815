/*
 * Lays out the onboarding page by hand: a header with fixed controls and optional page content at
 * the top, and below it a card whose scroll area holds the page's content, at most 480 wide and
 * centred. The header's height is never fixed. Any layout request on the header schedules a single
 * measurement on the next event-loop turn; that measurement stores the height and animates
 * contentTop_ towards it. placeChildren sets both geometries from measuredHeight_ and contentTop_.
 * Focus mode hides the header content and shows the back button; back navigation, theme changes
 * and navigator context changes are all connected in the constructor.
 */
#include "ui/auth/onboarding_layout.h"

#include <QEvent>

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>

#include "core/detached.h"
#include "localization/localizations.h"
#include "router/app_router.h"
#include "router/navigator.h"
#include "router/router_view.h"
#include "themes/material_icons.h"
#include "themes/theme_manager.h"
#include "ui/auth/sign_in_frame_style.h"
#include "ui/common/app_logo.h"
#include "ui/common/settings_dialog.h"

namespace {

constexpr char32_t kSettingsIcon = 0xE57F;
constexpr char32_t kBackIcon = 0xF572;
constexpr int kCardRadius = 30;
constexpr int kContentMaxWidth = 480;

// Uses the router of the RouterView that RouterView::of finds for the widget, and falls back to
// the global navigator's router, which may be null; each caller here checks for null and for
// canPop before popping.
AppRouter *routerOf(const QWidget *widget) {
    RouterView *view = RouterView::of(widget);
    return view != nullptr ? &view->router() : GlobalNavigator::instance().router();
}

// The content's box: the onboarding card colour with rounded top corners.
class OnboardingCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        const QRectF box = rect();
        // The path is kCardRadius taller than the widget and is clipped to the widget, so only the
        // top corners are rounded. For a 400 by 300 card the rounded rect is 400 by 330, and its
        // lower 30 rows, with the bottom curves, fall outside the clip.
        shape.addRoundedRect(box.adjusted(0, 0, 0, kCardRadius), kCardRadius, kCardRadius);
        painter.setClipRect(box);
        painter.fillPath(shape, appColors(this).onboardingCard);
    }
};

}  // namespace

OnboardingLayout::OnboardingLayout(QWidget *child, HeaderBuilder headerBuilder, bool inputFocused,
                                   std::optional<QMargins> padding, QWidget *parent)
    : QWidget(parent), inputFocused_(inputFocused) {
    setObjectName(QStringLiteral("onboardingLayout"));

    // The header and the card have no layout above them; placeChildren sets their geometry
    // directly.
    header_ = new QWidget(this);
    header_->setObjectName(QStringLiteral("onboardingHeader"));
    auto *headerColumn = new QVBoxLayout(header_);
    headerColumn->setContentsMargins(20, 25, 20, 25);
    headerColumn->setSpacing(0);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    back_ = new QToolButton(header_);
    back_->setObjectName(QStringLiteral("onboardingBack"));
    back_->setAutoRaise(true);
    back_->setIconSize(QSize(24, 24));
    bindToolTip(back_, QStringLiteral("back"));
    connect(back_, &QToolButton::clicked, this, [this] {
        if (AppRouter *router = routerOf(this); router != nullptr && router->canPop()) {
            router->pop();
        }
    });
    row->addWidget(back_);
    row->addWidget(new AppLogo(120, 35, true, nullptr, header_));
    row->addStretch(1);
    settings_ = new QToolButton(header_);
    settings_->setObjectName(QStringLiteral("onboardingSettings"));
    settings_->setIconSize(QSize(20, 20));
    settings_->setCursor(Qt::PointingHandCursor);
    bindToolTip(settings_, QStringLiteral("settings"));
    connect(settings_, &QToolButton::clicked, this, [this] {
        // The page is passed as a QPointer, which becomes null if the page is destroyed while the
        // detached task still holds it.
        Detached::run(openSettingsDialog(QPointer<QWidget>(this)), QStringLiteral("Onboarding settings"));
    });
    row->addWidget(settings_);
    headerColumn->addLayout(row);
    // The builder runs only here. A null result means no extra content, and setInputFocused then
    // has nothing to hide.
    if (headerBuilder) {
        headerContent_ = headerBuilder(header_);
        if (headerContent_ != nullptr) {
            headerColumn->addWidget(headerContent_);
        }
    }
    // Watching the header's LayoutRequest events lets any size change inside it, such as content
    // being shown or hidden, trigger a new measurement.
    header_->installEventFilter(this);

    card_ = new OnboardingCard(this);
    card_->setObjectName(QStringLiteral("onboardingCard"));
    auto *cardLayout = new QVBoxLayout(card_);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(card_);
    scroll_->setFocusPolicy(Qt::NoFocus);  // a frame, not a Tab stop
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll_->viewport()->setAutoFillBackground(false);
    auto *list = new QWidget;
    list->setAutoFillBackground(false);
    auto *listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(padding.value_or(QMargins(16, 16, 16, 16)));
    if (child != nullptr) {
        listLayout->addWidget(child, 0, Qt::AlignTop | Qt::AlignHCenter);
        content_ = child;
        // The list is the child's parent once it has been added. Its Resize events drive the width
        // clamp in eventFilter; without a child there is nothing to clamp and no filter is
        // installed.
        list->installEventFilter(this);
    }
    // The stretch takes the spare height when the content is shorter than the viewport.
    listLayout->addStretch(1);
    scroll_->setWidget(list);
    cardLayout->addWidget(scroll_);

    slide_ = new QVariantAnimation(this);
    slide_->setDuration(200);
    slide_->setEasingCurve(QEasingCurve::InOutCubic);
    // Each animation step moves only the card's top; the header keeps measuredHeight_ throughout.
    connect(slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        contentTop_ = value.toInt();
        placeChildren();
    });

    restyle();
    connect(&ThemeManager::instance(), &ThemeManager::themeChanged, this, &OnboardingLayout::restyle);
    // Escape and Alt+Left go back to the page below, as they do on the other sign-in pages.
    for (const QKeySequence &keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::ALT | Qt::Key_Left)}) {
        auto *shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);  // only while this page is visible
        connect(shortcut, &QShortcut::activated, this, &OnboardingLayout::goBack);
    }
    connect(&GlobalNavigator::instance(), &GlobalNavigator::contextChanged, this, &OnboardingLayout::updateBackButton);
    // Applies the initial visibility of the header content and the back button. scheduleMeasure
    // then replaces the initial 160 with the header's real height once the event loop runs.
    setInputFocused(inputFocused);
    scheduleMeasure();
}

void OnboardingLayout::setInputFocused(bool focused) {
    inputFocused_ = focused;
    if (headerContent_ != nullptr) {
        // Hiding or showing this content changes the header's height, and the measurement that
        // follows slides the card to match.
        headerContent_->setVisible(!focused);
    }
    updateBackButton();
    scheduleMeasure();
}

void OnboardingLayout::updateBackButton() {
    AppRouter *router = routerOf(this);
    // The back button shows only in focus mode and only when the router has a page to pop;
    // contextChanged runs this again whenever the navigation context changes.
    back_->setVisible(inputFocused_ && router != nullptr && router->canPop());
}

bool OnboardingLayout::eventFilter(QObject *watched, QEvent *event) {
    if (watched == header_ && event->type() == QEvent::LayoutRequest) {
        scheduleMeasure();
    } else if (content_ != nullptr && watched == content_->parentWidget() && event->type() == QEvent::Resize) {
        // As wide as the list allows, up to 480, centred.
        const QMargins margins = content_->parentWidget()->layout()->contentsMargins();
        // For a list 600 wide with the default 16 margins, available is 568 and the content is
        // fixed at 480; at 300 wide the content gets 268. A negative result on a very narrow list
        // clamps to 0. The event always goes on to the base class and is never consumed.
        const int available = content_->parentWidget()->width() - margins.left() - margins.right();
        content_->setFixedWidth(std::clamp(available, 0, kContentMaxWidth));
    }
    return QWidget::eventFilter(watched, event);
}

void OnboardingLayout::scheduleMeasure() {
    if (measureScheduled_) {
        return;
    }
    // Coalesces requests: however many arrive before the event loop runs, one measurement follows.
    // The flag is cleared before measure(), so a request made during it schedules another.
    measureScheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        measureScheduled_ = false;
        measure();
    });
}

void OnboardingLayout::measure() {
    QLayout *layout = header_->layout();
    // activate() brings the header's layout up to date first, so content that was just hidden or
    // shown counts. With height-for-width, such as wrapped labels, the height is computed for the
    // current width.
    layout->activate();
    const int w = width();
    const int measured =
        layout->hasHeightForWidth() ? layout->totalHeightForWidth(w) : layout->totalSizeHint().height();
    // Placing the children before the early return keeps the header's width in step with a resize
    // even when the height is unchanged.
    placeChildren();
    // Only a changed height moves the content.
    if (measured == measuredHeight_ && (slide_->state() == QAbstractAnimation::Running || contentTop_ == measured)) {
        return;
    }
    measuredHeight_ = measured;
    slide_->stop();
    // While hidden, the card goes straight to the new top instead of animating.
    if (!isVisible()) {
        contentTop_ = measured;
        placeChildren();
        return;
    }
    // For example, going from 160 to a measured 210, contentTop_ passes through the values between
    // over 200 ms, eased at both ends.
    slide_->setStartValue(contentTop_);
    slide_->setEndValue(measured);
    slide_->start();
}

void OnboardingLayout::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    placeChildren();
    scheduleMeasure();
}

void OnboardingLayout::hideEvent(QHideEvent *event) {
    // No animation runs while hidden: jump to where it was going.
    if (slide_->state() == QAbstractAnimation::Running) {
        slide_->stop();
        contentTop_ = measuredHeight_;
        placeChildren();
    }
    QWidget::hideEvent(event);
}

void OnboardingLayout::placeChildren() {
    // The header already spans measuredHeight_ while the card is still sliding, so the two can
    // overlap or leave a gap, filled by paintEvent's background, until the slide ends. The card
    // gets the height left below contentTop_, never negative: with a height of 600 and contentTop_
    // at 210, the card is 390 tall.
    header_->setGeometry(0, 0, width(), measuredHeight_);
    card_->setGeometry(0, contentTop_, width(), std::max(0, height() - contentTop_));
}

void OnboardingLayout::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), appColors(this).onboardingBackground);
}

void OnboardingLayout::restyle() {
    const AppColorsExtension &colors = appColors(this);
    back_->setIcon(MaterialIcons::icon(kBackIcon, colors.onboardingForeground, 24, layoutDirection()));
    settings_->setIcon(MaterialIcons::icon(kSettingsIcon, colors.onboardingForeground, 20));
    // On the dark header the focus ring is the header's own light foreground.
    const QString ring = colors.onboardingForeground.name();
    settings_->setStyleSheet(QStringLiteral("QToolButton { background: rgba(255, 255, 255, 0.14); border-radius: 18px;"
                                            " padding: 6px; border: 2px solid transparent; }"
                                            "QToolButton:focus { border-color: %1; }")
                                 .arg(ring));
    back_->setStyleSheet(QStringLiteral("QToolButton { border: 2px solid transparent; border-radius: 6px; }"
                                        "QToolButton:focus { border-color: %1; }")
                             .arg(ring));
    // The card and everything in it take the shared sign-in style sheet for the current theme.
    // Each theme change runs restyle again, which also rebuilds both icons in the new foreground
    // colour.
    card_->setStyleSheet(signInFrameStyleSheet(currentTheme(this)));
    update();
}

void OnboardingLayout::keyPressEvent(QKeyEvent *event) {
    // Return and Enter press the focused button inside this page; other keys, and Return with no
    // enabled button focused, go on to the default handling.
    if (!pressFocusedButtonOnReturn(this, event)) {
        QWidget::keyPressEvent(event);
    }
}

void OnboardingLayout::goBack() {
    if (AppRouter *router = routerOf(this); router != nullptr && router->canPop()) {
        router->pop();
    }
}
