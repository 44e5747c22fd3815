/*
 * Builds the desktop frame around a sign-in page. Wide windows get a hero panel on the left half;
 * narrow windows get a compact logo inside the card. The card scrolls inside the form area and
 * holds a logo, an optional back pill, a title, a subtitle, the page's own widget and footer, with
 * a settings button in the area's top-right corner. `relayout` runs at construction and on every
 * resize and switches between one and two panes at `kTwoPaneWidth`. Theme colours are reapplied by
 * restyle lambdas on each `themeChanged`. Going back asks the page's handler first and then the
 * router, and showing the page moves focus into a form field once events settle.
 */
#include "ui/auth/auth_desktop_scaffold.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/detached.h"
#include "localization/localizations.h"
#include "router/app_router.h"
#include "router/navigator.h"
#include "router/router_view.h"
#include "themes/material_icons.h"
#include "themes/theme_manager.h"
#include "ui/auth/auth_hero_panel.h"
#include "ui/auth/sign_in_frame_style.h"
#include "ui/common/app_logo.h"
#include "ui/common/settings_dialog.h"
#include "ui/common/soft_shadow.h"

namespace {

constexpr char32_t kSettingsIcon = 0xF36E;
constexpr char32_t kBackIcon = 0xF572;
// The radius is shared by the card's painted shape and its `SoftShadow`, so the shadow's corners
// match the card's.
constexpr int kCardMaxWidth = 440;
constexpr int kCardRadius = 20;

// Replaces the alpha rather than multiplying it. A colour at 0.5 opacity asked for 0.6 ends at
// 0.6.
QColor withOpacity(QColor colour, double opacity) {
    colour.setAlphaF(static_cast<float>(opacity));
    return colour;
}

QString cssColour(const QColor &colour) {
    // Writes the alpha as a 0-to-1 fraction, which is the form the CSS rgba() in the style sheets
    // expects.
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(colour.alphaF());
}

// The card: the theme's surface with rounded corners and a faint border.
class AuthCard : public QFrame {
public:
    using QFrame::QFrame;

protected:
    void paintEvent(QPaintEvent *) override {
        const AppTheme &theme = currentTheme(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // A half-pixel inset puts the 1-pixel border on pixel centres, fully inside the widget, so
        // it is not cut off at the edges.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCardRadius, kCardRadius);
        painter.fillPath(shape, theme.colorScheme.surface);
        painter.setPen(QPen(withOpacity(theme.colorScheme.onSurface, 0.06), 1));
        painter.drawPath(shape);
    }
};

// A pill that leads back: the router's previous page, or the sign-in page.
class BackPill : public QPushButton {
public:
    explicit BackPill(QWidget *parent) : QPushButton(parent) {
        setObjectName(QStringLiteral("backPill"));
        setCursor(Qt::PointingHandCursor);
        // Restyles run now and again on every theme change, rebuilding the icon and the style
        // sheet from the current `onSurface` colour. The icon is also given the widget's layout
        // direction.
        const auto restyle = [this] {
            const AppTheme &theme = currentTheme(this);
            const QColor ink = theme.colorScheme.onSurface;
            setIcon(MaterialIcons::icon(kBackIcon, ink, 18, layoutDirection()));
            setIconSize(QSize(18, 18));
            setStyleSheet(
                QStringLiteral("QPushButton { background: %1; color: %2; border-radius: 10px;"
                               " padding: 8px 12px; font-weight: 500; min-height: 0px; }"
                               "QPushButton:hover { background: %3; }")
                    .arg(cssColour(withOpacity(ink, 0.05)), cssColour(ink), cssColour(withOpacity(ink, 0.09))));
        };
        restyle();
        connect(&ThemeManager::instance(), &ThemeManager::themeChanged, this, restyle);
        bindText(this, QStringLiteral("back"));
    }
};

}  // namespace

// The scroll view's content: the card centred with padding 24 by 40, its shadow beneath.
class AuthCardColumn : public QWidget {
public:
    AuthCardColumn(QFrame *card, QWidget *parent)
        : QWidget(parent), card_(card), shadow_(kCardRadius, 30, QColor(0, 0, 0, 20)) {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(24, 40, 24, 40);
        // The stretches above and below centre the card vertically whenever the column is taller
        // than it.
        layout->addStretch(1);
        layout->addWidget(card, 0, Qt::AlignHCenter);
        layout->addStretch(1);
        // The shadow lies outside the card: when the card shrinks or moves, the area it
        // left must be repainted too, or the old shadow stays.
        card_->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == card_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move ||
                                 event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
            update();
        }
        return QWidget::eventFilter(watched, event);
    }
    void resizeEvent(QResizeEvent *event) override {
        QWidget::resizeEvent(event);
        // The card is as wide as the column minus the two 24-pixel side margins, capped at 440 and
        // never negative. For example, a 400-pixel column gives 352, and a 1000-pixel column gives
        // 440.
        card_->setFixedWidth(std::min(kCardMaxWidth, std::max(0, width() - 48)));
    }
    void paintEvent(QPaintEvent *) override {
        const QRect box = card_->geometry();
        // Nothing is painted while the card has no size, for example before the first layout.
        if (box.isEmpty()) {
            return;
        }
        QPainter painter(this);
        const QImage &image = shadow_.imageFor(box.size());
        // The shadow image is placed at the card's corner, moved left and up by the shadow's
        // margin and then 12 pixels down, so it shows mostly below the card.
        painter.drawImage(box.topLeft() + QPoint(-shadow_.margin(), 12 - shadow_.margin()), image);
    }

private:
    QFrame *card_;
    SoftShadow shadow_;
};

AuthDesktopScaffold::AuthDesktopScaffold(Content content, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("authDesktopScaffold"));
    hero_ = new AuthHeroPanel(content.heroTitle, content.heroSubtitle, this);

    formArea_ = new QWidget(this);
    formArea_->setObjectName(QStringLiteral("authFormArea"));
    scroll_ = new QScrollArea(formArea_);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setFocusPolicy(Qt::NoFocus);  // a frame, not a Tab stop: the focus goes to the form
    scroll_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll_->viewport()->setAutoFillBackground(false);

    // The card starts without a parent. Adding it to the column's layout reparents it to the
    // column.
    card_ = new AuthCard;
    card_->setObjectName(QStringLiteral("authCard"));
    auto *cardLayout = new QVBoxLayout(card_);
    cardLayout->setContentsMargins(32, 32, 32, 28);
    cardLayout->setSpacing(0);

    // Dark exactly when the theme is: the logo follows the active theme.
    compactLogo_ = new AppLogo(168, 48, false, nullptr, card_);
    cardLayout->addWidget(compactLogo_, 0, Qt::AlignHCenter);
    compactLogoGap_ = new QWidget(card_);
    compactLogoGap_->setFixedHeight(28);
    cardLayout->addWidget(compactLogoGap_);

    if (content.showBack) {
        back_ = new BackPill(card_);
        connect(static_cast<QPushButton *>(back_), &QPushButton::clicked, this, &AuthDesktopScaffold::goBack);
        cardLayout->addWidget(back_, 0, Qt::AlignLeft);
        cardLayout->addSpacing(16);
    }

    auto *title = new QLabel(card_);
    title->setObjectName(QStringLiteral("authTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    QFont titleFont = AppTheme::font(TextRole::headlineSmall, title->font());
    titleFont.setWeight(QFont::Bold);
    title->setFont(titleFont);
    bindText(title, content.title);
    cardLayout->addWidget(title);
    cardLayout->addSpacing(8);

    auto *subtitle = new QLabel(card_);
    subtitle->setObjectName(QStringLiteral("authSubtitle"));
    subtitle->setTextFormat(Qt::PlainText);
    subtitle->setWordWrap(true);
    subtitle->setFont(AppTheme::font(TextRole::bodyMedium, subtitle->font()));
    bindText(subtitle, content.subtitle);
    cardLayout->addWidget(subtitle);
    cardLayout->addSpacing(28);

    // Both the page widget and the footer are optional. The 24-pixel space before the footer is
    // added only when there is a footer.
    if (content.child != nullptr) {
        cardLayout->addWidget(content.child);
    }
    if (content.footer != nullptr) {
        cardLayout->addSpacing(24);
        cardLayout->addWidget(content.footer);
    }

    column_ = new AuthCardColumn(card_, scroll_);
    column_->setAutoFillBackground(false);
    scroll_->setWidget(column_);

    settings_ = new QToolButton(formArea_);
    settings_->setObjectName(QStringLiteral("authSettingsButton"));
    settings_->setAutoRaise(true);
    settings_->setIconSize(QSize(24, 24));
    settings_->setCursor(Qt::PointingHandCursor);
    bindToolTip(settings_, QStringLiteral("settings"));
    connect(settings_, &QToolButton::clicked, this,
            [this] { Detached::run(openSettingsDialog(QPointer<QWidget>(this)), QStringLiteral("Sign-in settings")); });

    // Reapplies the frame's style sheet and recolours the title (full ink), the subtitle and the
    // settings icon (both at 60%), then repaints for the new page background.
    const auto restyle = [this, title, subtitle] {
        const AppTheme &theme = currentTheme(this);
        const QColor ink = theme.colorScheme.onSurface;
        setStyleSheet(signInFrameStyleSheet(theme));
        title->setStyleSheet(QStringLiteral("color: %1;").arg(cssColour(ink)));
        subtitle->setStyleSheet(QStringLiteral("color: %1;").arg(cssColour(withOpacity(ink, 0.6))));
        settings_->setIcon(MaterialIcons::icon(kSettingsIcon, withOpacity(ink, 0.6), 24));
        update();
    };
    restyle();
    connect(&ThemeManager::instance(), &ThemeManager::themeChanged, this, restyle);
    // The shortcuts exist only on pages that show the back pill, so Escape does nothing on the
    // others.
    if (content.showBack) {
        // The keys that go back everywhere else: Escape and Alt+Left.
        for (const QKeySequence &keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::ALT | Qt::Key_Left)}) {
            auto *shortcut = new QShortcut(keys, this);
            shortcut->setContext(Qt::WindowShortcut);  // only while this page is visible
            connect(shortcut, &QShortcut::activated, this, &AuthDesktopScaffold::goBack);
        }
    }
    // Places the hero, form area and settings button for the starting size. Later resizes redo
    // this in `resizeEvent`.
    relayout();
}

void AuthDesktopScaffold::setBackHandler(std::function<bool()> handler) {
    backHandler_ = std::move(handler);
}

void AuthDesktopScaffold::setFirstFocus(std::function<QWidget *()> choose) {
    firstFocus_ = std::move(choose);
}

void AuthDesktopScaffold::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Typing goes into the form at once: after the page has settled, the first empty
    // field takes the focus unless the user already put it somewhere on this page.
    QTimer::singleShot(0, this, [self = QPointer<AuthDesktopScaffold>(this)] {
        if (self) {
            self->focusFirstField();
        }
    });
}

void AuthDesktopScaffold::focusFirstField() {
    if (!isVisible()) {
        return;
    }
    // A field the user is already typing in keeps the focus; focus that Qt moved here by
    // itself (a page above was hidden) does not count.
    auto *focused = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    // Only a visible line edit inside this frame counts as the user's choice. Focus on a button
    // here, or anywhere outside the frame, is moved.
    if (focused != nullptr && isAncestorOf(focused) && focused->isVisible()) {
        return;
    }
    // The page's own choice wins next, as long as it returns a visible, enabled widget.
    if (QWidget *chosen = firstFocus_ ? firstFocus_() : nullptr;
        chosen != nullptr && chosen->isVisible() && chosen->isEnabled()) {
        chosen->setFocus(Qt::OtherFocusReason);
        return;
    }
    QLineEdit *first = nullptr;
    // Fallback: the first empty visible, enabled field in `findChildren` order, or else the first
    // such field at all. For example, with the email filled in and the password empty, the
    // password field is chosen.
    for (QLineEdit *field : card_->findChildren<QLineEdit *>()) {
        if (!field->isVisible() || !field->isEnabled()) {
            continue;
        }
        if (field->text().isEmpty()) {
            first = field;
            break;
        }
        if (first == nullptr) {
            first = field;
        }
    }
    if (first != nullptr) {
        first->setFocus(Qt::OtherFocusReason);
    }
}

void AuthDesktopScaffold::keyPressEvent(QKeyEvent *event) {
    // When the helper reports that it handled the key, the base class never sees it.
    if (!pressFocusedButtonOnReturn(this, event)) {
        QWidget::keyPressEvent(event);
    }
}

void AuthDesktopScaffold::goBack() {
    // A handler returning true has used the key press itself. False falls through to the router.
    if (backHandler_ && backHandler_()) {
        return;  // the page went back a step of its own
    }
    RouterView *view = RouterView::of(this);
    // The router of the nearest `RouterView` is preferred, with the global navigator's router as a
    // fallback. Without either, going back does nothing.
    AppRouter *router = view != nullptr ? &view->router() : GlobalNavigator::instance().router();
    if (router == nullptr) {
        return;
    }
    // With no history to pop, the user is sent to the sign-in route instead.
    if (router->canPop()) {
        router->pop();
    } else {
        router->go(RoutePaths::login);
    }
}

void AuthDesktopScaffold::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    relayout();
}

void AuthDesktopScaffold::relayout() {
    // For example, at width 1201 the hero gets 0 to 600, and the form area gets 600 pixels onward,
    // 601 wide, because `half` rounds down.
    wide_ = width() >= kTwoPaneWidth;
    const int half = width() / 2;
    hero_->setVisible(wide_);
    compactLogo_->setVisible(!wide_);
    compactLogoGap_->setVisible(!wide_);
    if (wide_) {
        hero_->setGeometry(0, 0, half, height());
        formArea_->setGeometry(half, 0, width() - half, height());
    } else {
        formArea_->setGeometry(rect());
    }
    // The scroll area fills the form area. The settings button is then set 8 pixels from its
    // top-right corner and raised so it stays above the scroll area it overlaps.
    scroll_->setGeometry(formArea_->rect());
    const QSize button = settings_->sizeHint();
    settings_->setGeometry(formArea_->width() - 8 - button.width(), 8, button.width(), button.height());
    settings_->raise();
}

void AuthDesktopScaffold::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    // The frame paints its own page background under both panes, in the theme's colour, since
    // `update()` in restyle relies on this.
    painter.fillRect(rect(), appColors(this).pageBackground);
}
