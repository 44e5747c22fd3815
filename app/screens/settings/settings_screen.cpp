/*
 * Builds the settings content, either as a full page or as a compact dialog body, inside a
 * frameless scroll area. It replaces all of that content whenever the auth state, the app
 * configuration, the theme or the localization tables change. rebuild is the one path that swaps
 * the content: it calls buildPage or buildCompact, which create the rows and wire them to the
 * screen's actions (dark mode, language, developer gate, sign-out, deletion and picture change).
 * profileCard_ and uploading_ are state carried across rebuilds. The compact layout also reports a
 * size hint taken from its content, so the dialog around it fits.
 */
#include "screens/settings/settings_screen.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "blocs/appConfiguration/app_configuration_cubit.h"
#include "blocs/auth/auth_cubit.h"
#include "core/detached.h"
#include "localization/locale_element.h"
#include "localization/localizations.h"
#include "localization/offered_locales.h"
#include "themes/material_icons.h"
#include "themes/theme_manager.h"
#include "ui/common/repaint_scheduler.h"
#include "ui/settings/profile_card.h"
#include "ui/settings/settings_rows.h"
#include "ui/settings/toggle_switch.h"

namespace {

// Fixed accent colours used by some row icons regardless of the theme.
const QColor kPurple(0x9C, 0x27, 0xB0);
const QColor kPurpleAccent(0xE0, 0x40, 0xFB);
const QColor kAmber(0xFF, 0xC1, 0x07);
const QColor kRed(0xF4, 0x43, 0x36);

// Returns a copy of the colour with the given alpha, for example 0.15 for a faint icon background;
// the constant passed in is left untouched.
QColor withAlpha(QColor color, qreal alpha) {
    color.setAlphaF(alpha);
    return color;
}

}  // namespace

// fullPage picks which builder every rebuild uses.
SettingsScreen::SettingsScreen(bool fullPage, SettingsServices services, QWidget *parent)
    : QWidget(parent), fullPage_(fullPage), services_(std::move(services)) {
    setObjectName(fullPage ? QStringLiteral("settingsPage") : QStringLiteral("settingsCompact"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("settingsScroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll_->viewport()->setAutoFillBackground(false);
    layout->addWidget(scroll_);

    // One rebuild per event-loop turn, never inside the click that changed the state.
    repaint_ = new RepaintScheduler(this, [this] { rebuild(); });
    // The scheduler follows the auth and configuration cubits, and theme changes mark it dirty, so
    // each of these leads to a rebuild on a later turn.
    repaint_->follow(services_.auth);
    repaint_->follow(services_.appConfiguration);
    connect(&ThemeManager::instance(), &ThemeManager::themeChanged, repaint_, &RepaintScheduler::markDirty);
    // New tables may offer more languages.
    connect(&Localizations::instance(), &Localizations::changed, repaint_, &RepaintScheduler::markDirty);
    // The first build runs right away, so the scroll area has content before the screen is shown.
    rebuild();
}

// Keeps the vertical scroll position across the swap. takeWidget releases the old content from the
// scroll area. That content is hidden at once and deleted later, because rebuild can be reached
// while it is still in use.
void SettingsScreen::rebuild() {
    const int scrolled = scroll_->verticalScrollBar() != nullptr ? scroll_->verticalScrollBar()->value() : 0;
    QWidget *old = scroll_->takeWidget();
    if (old != nullptr) {
        old->hide();
        old->deleteLater();
    }
    QWidget *content = fullPage_ ? buildPage() : buildCompact();
    scroll_->setWidget(content);
    content->setAutoFillBackground(false);  // setWidget turns it on; the page or dialog paints
    // Restores the saved offset on the new content; QScrollBar clamps the value to its range if
    // the content got shorter.
    scroll_->verticalScrollBar()->setValue(scrolled);
    updateGeometry();
    // The window resizes to fit only in the compact layout, and only when the screen is embedded
    // in another window that is visible.
    if (!fullPage_ && window() != this && window()->isVisible()) {
        window()->adjustSize();  // the dialog follows what its body shows
    }
    update();
}

// The full page, or an empty scroll area, uses the default hint. The compact layout asks for its
// content's height, recomputed for the current width when wrapped text makes height depend on
// width (480 before the screen has a width). It adds 2 and caps the result at kMaxCompactHeight.
// Example: content that needs 300 pixels gives 302, unless the cap is lower.
QSize SettingsScreen::sizeHint() const {
    if (fullPage_ || scroll_->widget() == nullptr) {
        return QWidget::sizeHint();
    }
    QWidget *content = scroll_->widget();
    int height = content->sizeHint().height();
    if (content->layout() != nullptr && content->layout()->hasHeightForWidth()) {
        // Wrapped texts need the width the dialog gives.
        height = content->layout()->totalHeightForWidth(width() > 0 ? width() : 480);
    }
    return {content->sizeHint().width(), std::min(height + 2, kMaxCompactHeight)};
}

void SettingsScreen::paintEvent(QPaintEvent *) {
    if (!fullPage_) {
        return;  // the dialog paints its own background
    }
    QPainter painter(this);
    painter.fillRect(rect(), appColors(this).pageBackground);
}

// The switch starts from the stored dark-mode preference, or, when none is stored, from whether
// the current theme is dark. setChecked runs before the toggled connection is made, so building
// the switch never writes the preference back; only user toggles call updateDarkMode.
QWidget *SettingsScreen::darkModeSwitch(QWidget *parent) {
    auto *toggle = new ToggleSwitch(parent);
    toggle->setObjectName(QStringLiteral("darkModeSwitch"));
    std::optional<bool> dark;
    if (services_.appConfiguration) {
        dark = services_.appConfiguration->state().isDarkMode;
    }
    toggle->setChecked(dark.value_or(currentTheme(this).isDark()));
    QPointer<AppConfigurationCubit> configuration = services_.appConfiguration;
    connect(toggle, &QAbstractButton::toggled, this, [configuration](bool on) {
        if (configuration) {
            configuration->updateDarkMode(on);
        }
    });
    return toggle;
}

// Gives "-" when there is no configuration or no locale. The name comes from the supported list
// and is cut before " (", so "Name (Region)" becomes "Name"; a cut at position 0 is not applied. A
// locale missing from the list falls back to its own string form.
QString SettingsScreen::currentLanguageName() const {
    if (!services_.appConfiguration) {
        return QStringLiteral("-");
    }
    const std::optional<Locale> locale = appLocale(services_.appConfiguration->state());
    if (!locale) {
        return QStringLiteral("-");
    }
    for (const LocaleElement &entry : supportedLocaleList()) {
        if (entry.locale == *locale) {
            const qsizetype cut = entry.name.indexOf(QStringLiteral(" ("));
            return cut > 0 ? entry.name.left(cut) : entry.name;
        }
    }
    return locale->toString();
}

// Requires services_.auth, which is dereferenced at once; both builders call this only when signed
// in. A missing name or email becomes an empty string. The card's refresh callback re-fetches the
// client in the background, and its changePhoto signal starts the picture change. profileCard_
// points at the card of the latest build.
QWidget *SettingsScreen::profileCardFor(bool compact, QWidget *parent) {
    const AuthState &state = services_.auth->state();
    ProfileCard::Data data;
    data.name = state.clientName.value_or(QString());
    data.email = state.clientEmail.value_or(QString());
    if (state.profilePicture) {
        data.pictureUrl = state.profilePicture->fileUrl;
    }
    data.uploading = uploading_;
    QPointer<AuthCubit> auth = services_.auth;
    auto refresh = [auth] {
        if (auth) {
            Detached::run(auth->getClient(), QStringLiteral("Refresh the client after a broken picture"));
        }
    };
    auto *card = new ProfileCard(compact, data, refresh, parent);
    connect(card, &ProfileCard::changePhoto, this,
            [this] { Detached::run(changeProfilePhoto(), QStringLiteral("Change the profile picture")); });
    profileCard_ = card;
    return card;
}

// The profile card and the account section appear only when signed in. The developer row, with its
// restricted badge, is always shown on the full page.
QWidget *SettingsScreen::buildPage() {
    auto *page = new QWidget();
    page->setObjectName(QStringLiteral("settingsContent"));
    auto *outer = new QHBoxLayout(page);
    outer->setContentsMargins(28, 24, 28, 24);
    auto *holder = new QWidget(page);
    holder->setMaximumWidth(kMaxPageWidth);
    holder->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Centred, at most kMaxPageWidth wide.
    outer->addStretch(1);
    outer->addWidget(holder, 100, Qt::AlignTop);
    outer->addStretch(1);
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const AppTheme &theme = currentTheme(this);
    const AppColorsExtension &colors = appColors(this);
    const QColor primary = theme.colorScheme.primary;
    const bool signedIn = services_.auth && services_.auth->state().isLoggedIn;

    auto *title = new QLabel(holder);
    title->setObjectName(QStringLiteral("settingsTitle"));
    QFont titleFont = title->font();
    titleFont.setPixelSize(28);
    titleFont.setWeight(QFont::Bold);
    title->setFont(titleFont);
    title->setStyleSheet(QStringLiteral("color: %1;").arg(colors.textPrimary.name()));
    bindText(title, QStringLiteral("settings"));
    column->addWidget(title);
    column->addSpacing(20);

    // Reset before each build so it is null when no card is built, since the previous card is
    // about to be deleted.
    profileCard_ = nullptr;
    if (signedIn) {
        column->addWidget(profileCardFor(false, holder));
        column->addSpacing(24);
    }

    auto row = [&](SettingsRow::Look look, const QString &name) {
        auto *r = new SettingsRow(look, holder);
        r->setObjectName(name);
        return r;
    };

    column->addWidget(settingsSectionLabel(QStringLiteral("settingsPreferencesSection"), 0, holder));
    column->addSpacing(8);
    auto *preferences = new SettingsCard(12, 0.55, 0, holder);
    auto *dark = row(
        {0xEF9F, primary, withAlpha(primary, 0.15), QStringLiteral("darkMode"), {}, QStringLiteral("darkModeSubtitle")},
        QStringLiteral("darkModeRow"));
    // darkModeSwitch returns a QWidget, and the cast gets back the toggle so the row click can
    // flip it.
    auto *toggle = static_cast<QAbstractButton *>(darkModeSwitch(dark));
    dark->addTrailing(toggle);
    // Clicking anywhere on the row flips the switch, which then runs the same toggled handler as a
    // direct click.
    connect(dark, &SettingsRow::clicked, toggle, &QAbstractButton::toggle);
    preferences->addRow(dark);
    auto *language = row({0xE366,
                          kPurpleAccent,
                          withAlpha(kPurple, 0.2),
                          QStringLiteral("language"),
                          {},
                          QStringLiteral("languageSubtitle")},
                         QStringLiteral("languageRow"));
    auto *languageName = new QLabel(currentLanguageName(), language);
    languageName->setObjectName(QStringLiteral("currentLanguage"));
    languageName->setTextFormat(Qt::PlainText);
    languageName->setStyleSheet(QStringLiteral("color: %1;").arg(colors.textSecondary.name()));
    language->addTrailing(languageName);
    language->addTrailing(settingsChevron(language));
    connect(language, &SettingsRow::clicked, this, &SettingsScreen::showLanguagePicker);
    preferences->addRow(language);
    column->addWidget(preferences);

    column->addSpacing(20);
    column->addWidget(settingsSectionLabel(QStringLiteral("settingsAdvancedSection"), 0, holder));
    column->addSpacing(8);
    auto *advanced = new SettingsCard(12, 0.55, 0, holder);
    auto *developer = row({0xEFB6,
                           kAmber,
                           withAlpha(kAmber, 0.2),
                           QStringLiteral("developerOptions"),
                           {},
                           QStringLiteral("developerOptionsSubtitle")},
                          QStringLiteral("developerRow"));
    auto *badge = new QLabel(developer);
    badge->setObjectName(QStringLiteral("restrictedBadge"));
    QFont badgeFont = badge->font();
    badgeFont.setWeight(QFont::DemiBold);
    badgeFont.setPixelSize(12);
    badge->setFont(badgeFont);
    badge->setStyleSheet(
        QStringLiteral("color: %1; border: 1px solid %1; border-radius: 6px; padding: 4px 8px;").arg(kAmber.name()));
    bindText(badge, QStringLiteral("developerRestrictedBadge"));
    developer->addTrailing(badge);
    developer->addTrailing(settingsChevron(developer));
    // Opens the access prompt; developer options open only after the right code is entered.
    connect(developer, &SettingsRow::clicked, this,
            [this] { Detached::run(navigateToDeveloperOptions(), QStringLiteral("Developer access")); });
    advanced->addRow(developer);
    column->addWidget(advanced);

    if (signedIn) {
        column->addSpacing(20);
        column->addWidget(settingsSectionLabel(QStringLiteral("settingsAccountSection"), 0, holder));
        column->addSpacing(8);
        auto *account = new SettingsCard(12, 0.55, 0, holder);
        auto *logout = row({0xE3B3, primary, withAlpha(primary, 0.15), QStringLiteral("logoutButton"), primary, {}},
                           QStringLiteral("logoutRow"));
        connect(logout, &SettingsRow::clicked, this, &SettingsScreen::showLogoutDialog);
        account->addRow(logout);
        auto *remove = row({0xE1BB, kRed, withAlpha(kRed, 0.15), QStringLiteral("deleteAccountButton"), kRed, {}},
                           QStringLiteral("deleteAccountRow"));
        connect(remove, &SettingsRow::clicked, this, &SettingsScreen::showDeleteAccountDialog);
        account->addRow(remove);
        column->addWidget(account);
    }
    column->addSpacing(24);
    column->addStretch(1);
    return page;
}

// The compact body differs from the full page in two ways. The language is an inline combo box
// instead of a picker dialog. The developer row appears only for accounts flagged as developer,
// and without a badge.
QWidget *SettingsScreen::buildCompact() {
    auto *page = new QWidget();
    page->setObjectName(QStringLiteral("settingsContent"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(16, 0, 16, 16);
    column->setSpacing(0);
    const AppColorsExtension &colors = appColors(this);
    const bool signedIn = services_.auth && services_.auth->state().isLoggedIn;
    const bool developerAccount = services_.auth && services_.auth->state().isDeveloper;

    profileCard_ = nullptr;
    if (signedIn) {
        column->addWidget(profileCardFor(true, page));
        column->addSpacing(16);
    }
    auto tile = [&](SettingsRow::Look look, const QString &name) {
        auto *r = new SettingsRow(look, page);
        r->setObjectName(name);
        return r;
    };

    column->addWidget(settingsSectionLabel(QStringLiteral("settingsPreferencesSection"), 8, page));
    auto *preferences = new SettingsCard(16, 0.4, 16, page);
    auto *dark =
        tile({0xE1B0, colors.textSecondary, {}, QStringLiteral("darkMode"), {}, {}}, QStringLiteral("darkModeRow"));
    auto *toggle = static_cast<QAbstractButton *>(darkModeSwitch(dark));
    dark->addTrailing(toggle);
    connect(dark, &SettingsRow::clicked, toggle, &QAbstractButton::toggle);
    preferences->addRow(dark);

    auto *language =
        tile({0xE366, colors.textSecondary, {}, QStringLiteral("language"), {}, {}}, QStringLiteral("languageRow"));
    auto *picker = new QComboBox(language);
    picker->setObjectName(QStringLiteral("languageDropDown"));
    const std::optional<Locale> current =
        services_.appConfiguration ? appLocale(services_.appConfiguration->state()) : std::nullopt;
    // selected is taken before addItem, so it equals the index the matching entry receives. If the
    // current locale is not offered, it stays -1 and the combo box shows no selection.
    int selected = -1;
    for (const LocaleElement &entry : offeredLocaleList(current)) {
        if (current && entry.locale == *current) {
            selected = picker->count();
        }
        picker->addItem(entry.name, entry.locale.tag());
    }
    picker->setCurrentIndex(selected);
    picker->setMaxVisibleItems(12);
    QPointer<AppConfigurationCubit> configuration = services_.appConfiguration;
    // activated fires only for user choices, so setting the index above writes nothing. Entries
    // with an empty tag are ignored.
    connect(picker, &QComboBox::activated, this, [picker, configuration](int index) {
        const QString tag = picker->itemData(index).toString();
        if (configuration && !tag.isEmpty()) {
            configuration->updateLocale(Locale::fromTag(tag));
        }
    });
    language->addBelowTitle(picker);
    preferences->addRow(language);

    if (developerAccount) {
        auto *developer = tile({0xE1C7,
                                colors.textSecondary,
                                {},
                                QStringLiteral("developerOptions"),
                                {},
                                QStringLiteral("developerOptionsSubtitle")},
                               QStringLiteral("developerRow"));
        connect(developer, &SettingsRow::clicked, this,
                [this] { Detached::run(navigateToDeveloperOptions(), QStringLiteral("Developer access")); });
        preferences->addRow(developer);
    }
    column->addWidget(preferences);

    if (signedIn) {
        column->addSpacing(8);
        column->addWidget(settingsSectionLabel(QStringLiteral("settingsAccountSection"), 8, page));
        auto *account = new SettingsCard(16, 0.4, 16, page);
        auto *logout = tile({0xE3B3, colors.textSecondary, {}, QStringLiteral("logoutButton"), {}, {}},
                            QStringLiteral("logoutRow"));
        connect(logout, &SettingsRow::clicked, this, &SettingsScreen::showLogoutDialog);
        account->addRow(logout);
        auto *remove = tile({0xE1B9, kRed, {}, QStringLiteral("deleteAccountButton"), kRed, {}},
                            QStringLiteral("deleteAccountRow"));
        connect(remove, &SettingsRow::clicked, this, &SettingsScreen::showDeleteAccountDialog);
        account->addRow(remove);
        column->addWidget(account);
        column->addSpacing(16);
    }
    column->addStretch(1);
    return page;
}
