/*
 * Builds a modal page that explains the remote-control accessibility feature and asks for an
 * explicit accept or decline. The constructor lays out a fixed title, a scroll area whose content
 * buildBody assembles from localisation keys through addSection, a note, and the two buttons. Both
 * buttons go through finish, which settles the dialog once. Escape and window close are refused
 * until finish has run, so the only ways out are the buttons or dismiss. The privacy link hands
 * its address to the desktop only when MediaDownloader::isFetchable accepts it.
 */
#include "ui/remote_control/accessibility_disclosure_screen.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

#include "data/downloads/media_downloader.h"
#include "localization/localizations.h"
#include "themes/app_theme.h"
#include "themes/material_icons.h"
#include "themes/theme_manager.h"
#include "utils/dot_env.h"

namespace {

const QString kDefaultPrivacyPolicyUrl = QStringLiteral("https://velmora.example/privacy");

// color is taken by value, so this returns a copy with only its alpha changed.
QColor withAlpha(QColor color, qreal alpha) {
    color.setAlphaF(alpha);
    return color;
}

// Plain-text format means translated strings are never read as rich text. The colour goes through
// the palette's WindowText role, not a style sheet.
QLabel *textLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// A 6 x 6 dot in front of each bullet.
class BulletDot : public QWidget {
public:
    // The dot is painted in the given colour at 60% opacity.
    BulletDot(QColor color, QWidget *parent) : QWidget(parent), color_(withAlpha(color, 0.6)) { setFixedSize(6, 6); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color_);
        painter.drawEllipse(rect());
    }

private:
    QColor color_;
};

}  // namespace

// The PRIVACY_POLICY_URL setting is trimmed, so a blank or whitespace-only value falls back to the
// default. Any std::exception from DotEnv is caught and also gives the default.
QString AccessibilityDisclosureScreen::configuredPrivacyPolicyUrl() {
    try {
        const QString configured = DotEnv::instance().get(QStringLiteral("PRIVACY_POLICY_URL")).trimmed();
        if (!configured.isEmpty()) {
            return configured;
        }
    } catch (const std::exception &) {
        // No settings file: the default address.
    }
    return kDefaultPrivacyPolicyUrl;
}

AccessibilityDisclosureScreen::AccessibilityDisclosureScreen(QString privacyPolicyUrl, QWidget *parent)
    : QDialog(parent), privacyPolicyUrl_(std::move(privacyPolicyUrl)) {
    setObjectName(QStringLiteral("accessibilityDisclosureScreen"));
    // Modal, so the rest of the application waits for the answer.
    setModal(true);
    setWindowTitle(t(this, QStringLiteral("accessibilityDisclosureTitle")));
    const AppTheme &theme = currentTheme(this);
    const AppColorsExtension &colors = appColors(this);

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    // The app bar: the title only, no way back.
    auto *title = textLabel(t(this, QStringLiteral("accessibilityDisclosureTitle")),
                            AppTheme::font(TextRole::titleLarge, font()), colors.textPrimary, this);
    title->setObjectName(QStringLiteral("accessibilityDisclosureTitle"));
    title->setContentsMargins(24, 16, 24, 12);
    page->addWidget(title);

    auto *body = new QVBoxLayout;
    body->setContentsMargins(24, 16, 24, 16);
    body->setSpacing(0);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("accessibilityDisclosureScroll"));
    scroll->setWidget(buildBody());
    // widgetResizable makes the content follow the viewport width. With the horizontal scroll bar
    // off, the word-wrapped labels wrap instead of scrolling sideways.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The viewport is not filled, and neither is the content widget, so the page background
    // painted in paintEvent shows through.
    scroll->viewport()->setAutoFillBackground(false);
    body->addWidget(scroll, 1);
    body->addSpacing(12);
    auto *optional = textLabel(t(this, QStringLiteral("accessibilityDisclosureOptional")),
                               AppTheme::font(TextRole::bodySmall, font()), withAlpha(colors.textPrimary, 0.7), this);
    optional->setAlignment(Qt::AlignHCenter);
    body->addWidget(optional);
    body->addSpacing(16);

    decline_ = new QPushButton(t(this, QStringLiteral("accessibilityDisclosureDecline")), this);
    decline_->setObjectName(QStringLiteral("accessibilityDisclosureDecline"));
    // Decline is not auto-default, so giving it focus does not make it the button Enter presses.
    decline_->setAutoDefault(false);
    decline_->setCursor(Qt::PointingHandCursor);
    // The outline colour is written as HexArgb to keep its 40% alpha. The opaque colours use plain
    // name().
    decline_->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px solid %2;"
                                           " border-radius: 12px; padding: 16px; font-weight: 600; }"
                                           "QPushButton:focus { border: 2px solid %3; }")
                                .arg(colors.textPrimary.name(),
                                     withAlpha(theme.colorScheme.outline(), 0.4).name(QColor::HexArgb),
                                     theme.colorScheme.primary.name()));
    accept_ = new QPushButton(t(this, QStringLiteral("accessibilityDisclosureAccept")), this);
    accept_->setObjectName(QStringLiteral("accessibilityDisclosureAccept"));
    accept_->setCursor(Qt::PointingHandCursor);
    accept_->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 12px;"
                                          " padding: 16px; font-weight: 600; }"
                                          "QPushButton:focus { border: 2px solid %3; }")
                               .arg(colors.onboardingForeground.name(), theme.colorScheme.primary.name(),
                                    theme.colorScheme.primary.lighter(150).name()));
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(16);
    buttons->addWidget(decline_, 1);
    buttons->addWidget(accept_, 1);
    body->addLayout(buttons);
    page->addLayout(body, 1);

    // Both buttons go through finish, which makes only the first answer count.
    connect(decline_, &QPushButton::clicked, this, [this] { finish(false); });
    connect(accept_, &QPushButton::clicked, this, [this] { finish(true); });
    // Accept starts with focus, so keyboard users land on it first.
    accept_->setFocus();
    setMinimumSize(560, 560);
}

void AccessibilityDisclosureScreen::addSection(QVBoxLayout *column, const QString &iconName, const QString &titleKey,
                                               const QString &introKey, const QStringList &bulletKeys,
                                               const QString &footerKey) {
    const AppTheme &theme = currentTheme(this);
    const QColor text = appColors(this).textPrimary;
    // Labels are parented to the widget the column is installed on; in buildBody that is the
    // scroll content.
    QWidget *parent = column->parentWidget();
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    auto *icon = new QLabel(parent);
    // The icon pixmap is rendered at the dialog's device pixel ratio, so it stays sharp on
    // high-density screens.
    icon->setPixmap(MaterialIcons::pixmap(iconName, 20, theme.colorScheme.primary, devicePixelRatioF()));
    header->addWidget(icon);
    QFont titleFont = AppTheme::font(TextRole::titleSmall, font());
    titleFont.setWeight(QFont::DemiBold);
    header->addWidget(textLabel(t(this, titleKey), titleFont, text, parent), 1);
    column->addLayout(header);
    column->addSpacing(8);
    const QFont bodyFont = AppTheme::font(TextRole::bodyMedium, font());
    // An empty intro or footer key leaves that part out. The sections table passes {} for sections
    // that have none.
    if (!introKey.isEmpty()) {
        auto *intro = textLabel(t(this, introKey), bodyFont, text, parent);
        intro->setContentsMargins(0, 0, 0, 8);
        column->addWidget(intro);
    }
    for (const QString &key : bulletKeys) {
        auto *row = new QHBoxLayout;
        row->setContentsMargins(8, 0, 0, 6);
        row->setSpacing(10);
        auto *dotBox = new QVBoxLayout;
        // A top margin of 7 with a stretch below holds the dot beside the first line of a bullet
        // that wraps, instead of centring it.
        dotBox->setContentsMargins(0, 7, 0, 0);
        dotBox->addWidget(new BulletDot(text, parent));
        dotBox->addStretch(1);
        row->addLayout(dotBox);
        row->addWidget(textLabel(t(this, key), bodyFont, text, parent), 1);
        column->addLayout(row);
    }
    if (!footerKey.isEmpty()) {
        column->addSpacing(8);
        QFont footerFont = bodyFont;
        footerFont.setItalic(true);
        auto *footer = textLabel(t(this, footerKey), footerFont, withAlpha(text, 0.8), parent);
        footer->setContentsMargins(8, 0, 0, 0);
        column->addWidget(footer);
    }
}

QWidget *AccessibilityDisclosureScreen::buildBody() {
    const AppTheme &theme = currentTheme(this);
    const QColor text = appColors(this).textPrimary;
    // Keys are "accessibilityDisclosure" plus a suffix. For example, keys("Data", 1, 8) gives the
    // eight keys accessibilityDisclosureData1 through accessibilityDisclosureData8.
    const QString k = QStringLiteral("accessibilityDisclosure");
    auto key = [&k](const char *suffix) { return k + QLatin1String(suffix); };
    auto keys = [&k](const char *stem, int from, int to) {
        QStringList list;
        for (int i = from; i <= to; ++i) {
            list.append(k + QLatin1String(stem) + QString::number(i));
        }
        return list;
    };

    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 8, 0);
    column->setSpacing(0);

    auto *icon = new QLabel(content);
    icon->setPixmap(
        MaterialIcons::pixmap(QStringLiteral("settings_remote"), 56, theme.colorScheme.primary, devicePixelRatioF()));
    column->addWidget(icon);
    column->addSpacing(20);
    QFont headlineFont = AppTheme::font(TextRole::headlineSmall, font());
    headlineFont.setWeight(QFont::Bold);
    column->addWidget(textLabel(t(this, key("Headline")), headlineFont, text, content));
    column->addSpacing(16);
    column->addWidget(
        textLabel(t(this, platformKey(key("Body"))), AppTheme::font(TextRole::bodyMedium, font()), text, content));

    QStringList notDo = keys("NotDo", 1, 6);
    // notDo[1] is the NotDo2 key and safety[3] is Safety4. Only these two bullets go through
    // platformKey, like the Body, How and Choice keys.
    notDo[1] = platformKey(notDo[1]);
    QStringList safety = keys("Safety", 1, 5);
    safety[3] = platformKey(safety[3]);
    QStringList how = keys("How", 1, 2);
    // The table order is the display order, and each section is preceded by 24 pixels of space.
    const struct {
        const char *icon;
        QString title, intro;
        QStringList bullets;
        QString footer;
    } sections[] = {
        {"info", platformKey(key("HowTitle")), platformKey(key("HowIntro")), how, {}},
        {"block", key("NotDoTitle"), {}, notDo, {}},
        {"touch_app", key("ActionsTitle"), {}, keys("Action", 1, 4), {}},
        {"data_usage", key("DataTitle"), key("DataIntro"), keys("Data", 1, 8), key("DataFooter")},
        {"storage", key("StorageTitle"), {}, keys("Storage", 1, 4), {}},
        {"person", key("AccountTitle"), key("AccountIntro"), keys("Account", 1, 3), key("AccountFooter")},
        {"shield", key("SafetyTitle"), {}, safety, {}},
    };
    for (const auto &section : sections) {
        column->addSpacing(24);
        addSection(column, QLatin1String(section.icon), section.title, section.intro, section.bullets, section.footer);
    }

    column->addSpacing(24);
    auto *choice =
        textLabel(t(this, platformKey(key("Choice"))), AppTheme::font(TextRole::bodyMedium, font()), text, content);
    choice->setObjectName(QStringLiteral("accessibilityDisclosureChoice"));
    choice->setContentsMargins(12, 12, 12, 12);
    choice->setStyleSheet(QStringLiteral("QLabel { background: %1; border: 1px solid %2; border-radius: 12px; }")
                              .arg(withAlpha(theme.colorScheme.primary, 0.08).name(QColor::HexArgb),
                                   withAlpha(theme.colorScheme.primary, 0.3).name(QColor::HexArgb)));
    column->addWidget(choice);
    column->addSpacing(16);
    // The link is a flat, underlined button, so it takes keyboard focus and clicks like the other
    // buttons.
    auto *link = new QPushButton(t(this, key("PrivacyLink")), content);
    link->setObjectName(QStringLiteral("accessibilityDisclosurePrivacyLink"));
    link->setFlat(true);
    link->setAutoDefault(false);
    link->setCursor(Qt::PointingHandCursor);
    link->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; text-decoration: underline;"
                                       " border: none; padding: 0; text-align: left; }")
                            .arg(theme.colorScheme.primary.name()));
    connect(link, &QPushButton::clicked, this, &AccessibilityDisclosureScreen::openPrivacyPolicy);
    column->addWidget(link, 0, Qt::AlignLeft);
    column->addSpacing(16);
    // The final stretch keeps the sections at the top when the content is shorter than the
    // viewport.
    column->addStretch(1);
    return content;
}

// Only a web address is handed to the desktop: the setting is not a way to run anything.
void AccessibilityDisclosureScreen::openPrivacyPolicy() {
    // The address is parsed in strict mode, so a malformed one becomes an invalid QUrl instead of
    // being silently corrected.
    if (!MediaDownloader::isFetchable(privacyPolicyUrl_)) {
        return;
    }
    QDesktopServices::openUrl(QUrl(privacyPolicyUrl_, QUrl::StrictMode));
}

void AccessibilityDisclosureScreen::finish(bool answer) {
    // finished_ is set before done, so a second click or a later dismiss returns at once and
    // cannot change the result.
    if (finished_) {
        return;
    }
    finished_ = true;
    QDialog::done(answer ? QDialog::Accepted : QDialog::Rejected);
}

// dismiss is the way to end the page from code, and it counts as a decline.
void AccessibilityDisclosureScreen::dismiss() {
    finish(false);
}

void AccessibilityDisclosureScreen::reject() {
    // Escape: the page stays until one of its buttons is pressed.
}

void AccessibilityDisclosureScreen::closeEvent(QCloseEvent *event) {
    // A window-manager close is ignored until an answer is given. After that, the normal close
    // handling applies.
    if (!finished_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void AccessibilityDisclosureScreen::paintEvent(QPaintEvent *) {
    // Paints the page background behind the unfilled scroll viewport and content.
    QPainter painter(this);
    painter.fillRect(rect(), appColors(this).pageBackground);
}
