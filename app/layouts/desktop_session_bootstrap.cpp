/*
 * Handles microphone permission for the signed-in area in two forms: a persistent banner and a
 * one-time setup dialog. On the first event-loop turn, DesktopSessionBootstrap asks whether the
 * setup dialog was already shown. If not, it marks it shown, creates the dialog and emits
 * firstRunChecked(true). The banner stays hidden until a check finishes and hides again once the
 * microphone is granted; it re-checks each time the application becomes active. Each yes/no
 * permission answer goes through answerOr, so a missing or throwing call yields a fixed fallback.
 */
#include "layouts/desktop_session_bootstrap.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "core/detached.h"
#include "localization/localizations.h"
#include "router/navigator.h"
#include "themes/material_icons.h"
#include "themes/theme_manager.h"
#include "ui/common/layout_paint.h"
#include "ui/common/rounded_window.h"

namespace {

constexpr char32_t kMicIcon = 0xF8BB;
constexpr char32_t kShieldIcon = 0xF379;
// A fixed colour for the banner's microphone row, independent of the theme.
const QColor kOrange(0xFF, 0x98, 0x00);

// Plain text so localized strings are never read as rich text; the text comes from the key through
// bindText.
QLabel *textLabel(QWidget *parent, const QString &key, int pixelSize, QFont::Weight weight, bool wrap) {
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    label->setFont(font);
    bindText(label, key);
    return label;
}

QLabel *iconLabel(QWidget *parent, int size) {
    auto *label = new QLabel(parent);
    label->setFixedSize(size, size);
    return label;
}

// Errors of a permission answer count as the given fallback.
QCoro::Task<bool> answerOr(const std::function<QCoro::Task<bool>()> &ask, bool fallback) {
    // A port without this call gets the fallback at once. For example, an empty isSetupDialogShown
    // gives true, so the dialog is skipped.
    if (!ask) {
        co_return fallback;
    }
    try {
        const bool answer = co_await ask();
        co_return answer;
    } catch (...) {
        co_return fallback;
    }
}

}  // namespace

SetupDialog::SetupDialog(PermissionsPort permissions, QWidget *parent)
    : QDialog(parent), permissions_(std::move(permissions)) {
    setObjectName(QStringLiteral("setupDialog"));
    // Frameless, so paintEvent draws the rounded background itself.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    RoundedWindow::prepare(this);  // the rounded corners, as the settings dialog has them
    setModal(true);
    setWindowTitle(t(this, QStringLiteral("desktopBootstrapMicrophoneTitle")));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 20);
    column->setSpacing(0);

    auto *title = new QHBoxLayout;
    title->setSpacing(10);
    auto *icon = iconLabel(this, 26);
    icon->setPixmap(MaterialIcons::icon(kMicIcon, currentTheme(this).colorScheme.primary, 26).pixmap(26, 26));
    title->addWidget(icon);
    auto *heading = textLabel(this, QStringLiteral("desktopBootstrapMicrophoneTitle"), 20, QFont::Bold, false);
    heading->setObjectName(QStringLiteral("setupDialogTitle"));
    title->addWidget(heading, 1);
    column->addLayout(title);
    column->addSpacing(16);

    auto *description = textLabel(this, QStringLiteral("desktopBootstrapMicrophoneDesc"), 15, QFont::Normal, true);
    // The fixed width makes the description wrap at 420 pixels and sets the dialog's width.
    description->setFixedWidth(420);
    column->addWidget(description);
    column->addSpacing(24);

    continue_ = new QPushButton(this);
    continue_->setObjectName(QStringLiteral("setupDialogContinue"));
    continue_->setCursor(Qt::PointingHandCursor);
    // The default button, so Enter triggers Continue.
    continue_->setDefault(true);
    bindText(continue_, QStringLiteral("desktopBootstrapContinue"));
    // The returned task is not kept; the coroutine goes on by itself after the click handler
    // returns.
    connect(continue_, &QPushButton::clicked, this, [this] { onContinue(); });
    column->addWidget(continue_, 0, Qt::AlignRight);

    const auto restyle = [this, heading, description] {
        const AppTheme &theme = currentTheme(this);
        heading->setStyleSheet(QStringLiteral("color: %1;").arg(LayoutPaint::css(theme.dialogTitleColor)));
        description->setStyleSheet(QStringLiteral("color: %1;").arg(LayoutPaint::css(theme.dialogContentColor)));
        update();
    };
    restyle();
    connect(&ThemeManager::instance(), &ThemeManager::themeChanged, this, restyle);
}

QCoro::Task<void> SetupDialog::onContinue() {
    // busy_ blocks a second click or Escape while the request is pending. It is never reset,
    // because the dialog closes afterwards.
    if (busy_) {
        co_return;
    }
    busy_ = true;
    continue_->setEnabled(false);
    QPointer<SetupDialog> self(this);
    // The answer is ignored: granted, refused or failed, the dialog closes.
    co_await answerOr(permissions_.requestMicrophone, false);
    // The dialog may have been deleted while waiting; self is then null and nothing is touched.
    if (self) {
        GlobalNavigator::closeDialog(this, true);
    }
}

void SetupDialog::reject() {
    // Escape and close do not simply dismiss: they run the same Continue path, so the microphone
    // is still requested. While busy they do nothing.
    if (!busy_) {
        continue_->click();
    }
}

void SetupDialog::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    const qreal radius = RoundedWindow::radius(this, 16);
    // The whole rect is filled as a rounded path, leaving the corners unpainted.
    shape.addRoundedRect(QRectF(rect()), radius, radius);
    painter.fillPath(shape, currentTheme(this).dialogBackground);
}

MicrophonePermissionBanner::MicrophonePermissionBanner(PermissionsPort permissions, QWidget *parent)
    : QWidget(parent), permissions_(std::move(permissions)) {
    setObjectName(QStringLiteral("micBanner"));
    auto *outer = new QVBoxLayout(this);
    // These margins set the card's geometry, which paintEvent uses to draw the card's rounded
    // frame.
    outer->setContentsMargins(20, 12, 20, 0);
    card_ = new QWidget(this);
    outer->addWidget(card_);

    auto *column = new QVBoxLayout(card_);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(0);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    bannerIcon_ = iconLabel(card_, 20);
    titleRow->addWidget(bannerIcon_);
    titleRow->addWidget(textLabel(card_, QStringLiteral("desktopBootstrapMicBannerTitle"), 15, QFont::DemiBold, false),
                        1);
    column->addLayout(titleRow);
    column->addSpacing(4);
    auto *body = textLabel(card_, QStringLiteral("desktopBootstrapMicBannerBody"), 14, QFont::Normal, true);
    body->setObjectName(QStringLiteral("micBannerBody"));
    column->addWidget(body);
    column->addSpacing(14);

    auto *permissionRow = new QHBoxLayout;
    permissionRow->setSpacing(12);
    badge_ = new QWidget(card_);
    badge_->setObjectName(QStringLiteral("micBannerIconBox"));
    badge_->setFixedSize(34, 34);
    auto *badgeLayout = new QVBoxLayout(badge_);
    badgeLayout->setContentsMargins(8, 8, 8, 8);
    rowIcon_ = iconLabel(badge_, 18);
    rowIcon_->setPixmap(MaterialIcons::icon(kMicIcon, kOrange, 18).pixmap(18, 18));
    badgeLayout->addWidget(rowIcon_);
    permissionRow->addWidget(badge_, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(textLabel(card_, QStringLiteral("desktopBootstrapMicrophoneTitle"), 14, QFont::DemiBold, false));
    auto *description = textLabel(card_, QStringLiteral("desktopBootstrapMicrophoneDesc"), 13, QFont::Normal, true);
    description->setObjectName(QStringLiteral("micBannerDescription"));
    texts->addWidget(description);
    permissionRow->addLayout(texts, 1);
    grant_ = new QPushButton(card_);
    grant_->setObjectName(QStringLiteral("micBannerGrant"));
    grant_->setProperty("variant", QStringLiteral("outlined"));
    grant_->setCursor(Qt::PointingHandCursor);
    bindText(grant_, QStringLiteral("desktopBootstrapContinue"));
    connect(grant_, &QPushButton::clicked, this, [this] { grant(); });
    permissionRow->addWidget(grant_, 0, Qt::AlignVCenter);
    column->addLayout(permissionRow);

    restyle();
    connect(&ThemeManager::instance(), &ThemeManager::themeChanged, this, &MicrophonePermissionBanner::restyle);
    // A permission that changed while the application was inactive is picked up when it becomes
    // active again.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) {
            check();
        }
    });
    // refresh sets visibility from the current flags before the asynchronous check replaces them.
    refresh();
    check();
}

void MicrophonePermissionBanner::restyle() {
    const AppTheme &theme = currentTheme(this);
    const QColor primary = theme.colorScheme.primary;
    bannerIcon_->setPixmap(MaterialIcons::icon(kShieldIcon, primary, 20).pixmap(20, 20));
    const QColor secondary = appColors(this).textSecondary;
    // Labels with a pixmap are icons and are skipped. Text labels whose object name starts with
    // micBanner (the body and the description) get the secondary colour; the rest get the primary
    // text colour.
    for (QLabel *label : card_->findChildren<QLabel *>()) {
        if (label->pixmap().isNull()) {
            const bool muted = label->objectName().startsWith(QStringLiteral("micBanner"));
            label->setStyleSheet(
                QStringLiteral("color: %1;").arg(LayoutPaint::css(muted ? secondary : appColors(this).textPrimary)));
        }
    }
    badge_->setStyleSheet(QStringLiteral("#micBannerIconBox { background: %1; border-radius: 8px; }")
                              .arg(LayoutPaint::css(LayoutPaint::withOpacity(kOrange, 0.12))));
    grant_->setStyleSheet(QStringLiteral("QPushButton { border-radius: 8px; padding: 8px 16px; }"));
    update();
}

void MicrophonePermissionBanner::refresh() {
    // Shown only after a check has finished and the microphone is not granted.
    setVisible(!checking_ && !micGranted_);
}

QCoro::Task<void> MicrophonePermissionBanner::check() {
    QPointer<MicrophonePermissionBanner> self(this);
    // A failed or missing check counts as not granted, so the banner shows.
    const bool granted = co_await answerOr(permissions_.isMicrophoneGranted, false);
    if (!self) {
        co_return;
    }
    micGranted_ = granted;
    checking_ = false;
    refresh();
    // checked is emitted after every finished check, including those on activation.
    Q_EMIT checked();
}

QCoro::Task<void> MicrophonePermissionBanner::grant() {
    QPointer<MicrophonePermissionBanner> self(this);
    // grant does not emit checked or touch checking_. A refused or failed request keeps the banner
    // showing.
    const bool granted = co_await answerOr(permissions_.requestMicrophone, false);
    if (!self) {
        co_return;
    }
    micGranted_ = granted;
    refresh();
}

void MicrophonePermissionBanner::paintEvent(QPaintEvent *) {
    const QColor primary = currentTheme(this).colorScheme.primary;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The card's frame is painted on this widget at the card's geometry. It is inset half a pixel
    // so the 1-pixel outline falls on whole pixels.
    const QRectF card = QRectF(card_->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(card, 14, 14);
    painter.fillPath(shape, LayoutPaint::withOpacity(primary, 0.07));
    painter.setPen(QPen(LayoutPaint::withOpacity(primary, 0.25), 1));
    painter.drawPath(shape);
}

DesktopSessionBootstrap::DesktopSessionBootstrap(PermissionsPort permissions, QWidget *parent)
    : QWidget(parent), permissions_(std::move(permissions)) {
    setObjectName(QStringLiteral("desktopSessionBootstrap"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    banner_ = new MicrophonePermissionBanner(permissions_, this);
    column->addWidget(banner_);
    QPointer<DesktopSessionBootstrap> self(this);
    // Deferred until the event loop runs, after the constructor returns. The QPointer skips the
    // check if this was deleted first.
    QTimer::singleShot(0, this, [self] {
        if (self) {
            self->maybeShowSetupDialog();
        }
    });
}

QCoro::Task<void> DesktopSessionBootstrap::maybeShowSetupDialog() {
    QPointer<DesktopSessionBootstrap> self(this);
    // Here the fallback is true: a missing or failing check counts as already shown, and the
    // dialog is not offered.
    const bool shown = co_await answerOr(permissions_.isSetupDialogShown, true);
    // firstRunChecked(false) reports that no dialog will show, and is emitted only while this
    // object still exists.
    if (shown || !self) {
        if (self) {
            Q_EMIT firstRunChecked(false);
        }
        co_return;
    }
    // Marked before it shows: quitting while it is open does not bring it back.
    if (permissions_.markSetupDialogShown) {
        // A failing mark is ignored, and the dialog still shows.
        try {
            co_await permissions_.markSetupDialogShown();
        } catch (...) {
            // Swallowed, as the channel does.
        }
    }
    if (!self) {
        co_return;
    }
    // Parented to this widget's window. dialog_ is set before firstRunChecked(true), so a handler
    // of that signal already sees it.
    auto *dialog = new SetupDialog(permissions_, window());
    dialog_ = dialog;
    Q_EMIT firstRunChecked(true);
    GlobalNavigator &navigator = GlobalNavigator::instance();
    // With a navigation context the navigator shows the dialog; otherwise it opens directly and
    // deletes itself on close.
    if (navigator.currentContext() != nullptr) {
        Detached::run(navigator.showDialog(dialog), QStringLiteral("Setup dialog"));
    } else {
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
    }
}
