/*
 * Builds the developer options page: a back bar and a scrolling list of three tiles, each with an
 * icon, a title, a wrapped subtitle and a button that starts a detached coroutine. The first tile
 * shows which API base URL is in effect (the stored override, else the client's default) and lets
 * the user pick another; picking logs the user out and stores the new URL through the logout. The
 * other two tiles are debug actions behind a confirmation dialog: overwriting the stored tokens
 * with invalid values and removing the saved login credentials. The summary is refreshed when the
 * app configuration changes and when the language changes.
 */
#include "screens/developer_options/developer_options_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "blocs/appConfiguration/app_configuration_cubit.h"
#include "blocs/auth/auth_cubit.h"
#include "blocs/auth/secure_values.h"
#include "blocs/uiNotification/ui_notification_cubit.h"
#include "core/detached.h"
#include "data/api/api_exceptions.h"
#include "data/api/dio_client.h"
#include "localization/localizations.h"
#include "router/app_router.h"
#include "router/navigator.h"
#include "router/route_table.h"
#include "screens/developer_options/api_endpoints.h"
#include "screens/developer_options/endpoint_picker_dialog.h"
#include "themes/material_icons.h"
#include "themes/theme_manager.h"
#include "ui/common/repaint_scheduler.h"
#include "ui/settings/rounded_dialog.h"

namespace {

// An override counts only when the configuration cubit is alive and holds a non-empty URL. An
// empty string is treated like no override, so the summary and the picker see the default in both
// cases.
std::optional<QString> storedOverride(const QPointer<AppConfigurationCubit> &configuration) {
    if (!configuration) {
        return std::nullopt;
    }
    const std::optional<QString> &url = configuration->state().apiUrl;
    if (!url || url->isEmpty()) {
        return std::nullopt;
    }
    return url;
}

}  // namespace

DeveloperOptionsScreen::DeveloperOptionsScreen(SettingsServices services, QWidget *parent)
    : QWidget(parent), services_(std::move(services)) {
    setObjectName(QStringLiteral("developerOptionsScreen"));
    const AppColorsExtension &colors = appColors(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *bar = new QHBoxLayout();
    bar->setContentsMargins(8, 8, 16, 8);
    auto *back = new QToolButton(this);
    back->setObjectName(QStringLiteral("backButton"));
    back->setAutoRaise(true);
    back->setIcon(MaterialIcons::icon(QStringLiteral("arrow_back"), colors.textPrimary, 24));
    bindToolTip(back, QStringLiteral("back"));
    // Back pops when the router has history, and a page reached with nothing to pop to goes to
    // settings instead. Without a router the button does nothing.
    connect(back, &QToolButton::clicked, this, [this] {
        if (services_.router && services_.router->canPop()) {
            services_.router->pop();
        } else if (services_.router) {
            services_.router->go(RoutePaths::settings);
        }
    });
    auto *title = new QLabel(this);
    QFont titleFont = title->font();
    titleFont.setPixelSize(20);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    title->setStyleSheet(QStringLiteral("color: %1;").arg(colors.textPrimary.name()));
    bindText(title, QStringLiteral("developerOptions"));
    bar->addWidget(back);
    bar->addSpacing(8);
    bar->addWidget(title, 1);
    column->addLayout(bar);

    auto *list = new QWidget(this);
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 12, 0, 12);
    rows->setSpacing(0);

    summary_ = new QLabel(list);
    summary_->setObjectName(QStringLiteral("endpointSummary"));
    summary_->setTextFormat(Qt::PlainText);
    summary_->setText(endpointSummaryText());
    // The summary label is made before its tile, because tile reparents the label into the widget
    // it builds and styles it as the subtitle.
    rows->addWidget(tile(0xE32D, t(this, QStringLiteral("developerApiEndpoint")), summary_,
                         t(this, QStringLiteral("developerSelect")), QStringLiteral("selectEndpointButton"),
                         [this] { Detached::run(handleApiSelection(), QStringLiteral("Select API endpoint")); }));
    auto divider = [&] {
        auto *line = new QFrame(list);
        line->setFixedHeight(1);
        line->setStyleSheet(QStringLiteral("background-color: %1;").arg(colors.divider.name()));
        rows->addWidget(line);
    };
    divider();
    auto *tokens = new QLabel(QStringLiteral("Overwrites access & refresh tokens with invalid values. Does NOT log out "
                                             "now — fully restart the app to verify the startup auto-logout routes "
                                             "to the login screen."),
                              list);
    rows->addWidget(tile(0xF052C, QStringLiteral("Corrupt auth tokens (debug)"), tokens, QStringLiteral("Corrupt"),
                         QStringLiteral("corruptTokensButton"),
                         [this] { Detached::run(handleCorruptTokens(), QStringLiteral("Corrupt tokens")); }));
    divider();
    auto *credentials = new QLabel(QStringLiteral("Removes Remember-Me email/password so the splash silent re-auth "
                                                  "can no longer log you back in after a forced logout."),
                                   list);
    rows->addWidget(tile(0xE431, QStringLiteral("Clear saved login credentials (debug)"), credentials,
                         QStringLiteral("Clear"), QStringLiteral("clearCredentialsButton"), [this] {
                             Detached::run(handleClearSavedCredentials(), QStringLiteral("Clear saved credentials"));
                         }));
    rows->addStretch(1);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(list);
    list->setAutoFillBackground(false);  // setWidget turns it on; the page paints
    column->addWidget(scroll, 1);

    // The summary is rebuilt both when the configuration cubit changes, through the scheduler, and
    // on retranslation, because its lines are translated text.
    auto refresh = [this] { summary_->setText(endpointSummaryText()); };
    (new RepaintScheduler(this, refresh))->follow(services_.appConfiguration);
    ::retranslate(this, refresh);
}

QWidget *DeveloperOptionsScreen::tile(char32_t icon, const QString &title, QLabel *subtitle, const QString &buttonText,
                                      const QString &name, std::function<void()> run) {
    const AppColorsExtension &colors = appColors(this);
    // The tile takes the subtitle label's parent, so callers decide where the tile lives by
    // creating the label in the list widget.
    auto *tile = new QWidget(subtitle->parentWidget());
    auto *row = new QHBoxLayout(tile);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(16);
    auto *leading = new QLabel(tile);
    leading->setPixmap(MaterialIcons::icon(icon, colors.textSecondary, 24).pixmap(24, 24));
    row->addWidget(leading, 0, Qt::AlignTop);
    auto *text = new QVBoxLayout();
    text->setSpacing(4);
    auto *heading = new QLabel(title, tile);
    heading->setTextFormat(Qt::PlainText);
    QFont font = heading->font();
    font.setPixelSize(16);
    heading->setFont(font);
    heading->setStyleSheet(QStringLiteral("color: %1;").arg(colors.textPrimary.name()));
    subtitle->setParent(tile);
    subtitle->setWordWrap(true);
    subtitle->setStyleSheet(QStringLiteral("color: %1;").arg(colors.textSecondary.name()));
    subtitle->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->addWidget(heading);
    text->addWidget(subtitle);
    row->addLayout(text, 1);
    auto *button = new QPushButton(buttonText, tile);
    button->setObjectName(name);
    button->setProperty("variant", QStringLiteral("tonal"));
    // The page is the connection's context, so the action is disconnected once the page is
    // destroyed.
    connect(button, &QPushButton::clicked, this, std::move(run));
    row->addWidget(button, 0, Qt::AlignVCenter);
    return tile;
}

// The page fills itself with the theme's background, and the scroll area and the list stay
// transparent over it.
void DeveloperOptionsScreen::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), appColors(this).pageBackground);
}

QString DeveloperOptionsScreen::defaultUrl() const {
    try {
        return DioClient::instance().defaultBaseUrl();
    } catch (...) {
        return QString();  // no ".env": no default to show
    }
}

QString DeveloperOptionsScreen::endpointSummaryText() const {
    const std::optional<QString> override = storedOverride(services_.appConfiguration);
    // With no override and a default equal to API_URL_TESTING, the summary reads the environment
    // line with the testing label, then the predefined-endpoint line, then the URL line. A stored
    // override reads as custom even when it equals a predefined URL, because the second line
    // depends only on whether an override exists.
    const QString effective = override.value_or(defaultUrl());
    QStringList lines;
    // Matching is exact string equality, so a URL differing only by a trailing slash names no
    // environment and the first line is left out. The first match wins.
    for (const ApiEndpoints::Predefined &endpoint : ApiEndpoints::predefined()) {
        if (endpoint.url == effective) {
            lines << ::tr(QStringLiteral("developerEnvironmentLine"),
                          {{QStringLiteral("environment"), ::tr(endpoint.labelKey)}});
            break;
        }
    }
    lines << ::tr(override ? QStringLiteral("developerUsingCustomEndpoint")
                           : QStringLiteral("developerUsingPredefinedEndpoint"));
    lines << ::tr(QStringLiteral("developerEndpointLine"), {{QStringLiteral("url"), effective}});
    return lines.join(u'\n');
}

QCoro::Task<void> DeveloperOptionsScreen::handleApiSelection() {
    QPointer<DeveloperOptionsScreen> self(this);
    QPointer<UiNotificationCubit> notifications = services_.notifications;
    QPointer<AppConfigurationCubit> configuration = services_.appConfiguration;
    QPointer<AuthCubit> auth = services_.auth;
    const QString fallback = defaultUrl();
    const std::optional<QString> stored = storedOverride(configuration);
    // The picker gets the options built from the default URL, the default itself and the stored
    // override, so it can mark the current choice.
    auto *picker = new EndpointPickerDialog(EndpointPickerDialog::optionsFor(fallback), fallback, stored);
    const QVariant answer = co_await GlobalNavigator::instance().showDialog(picker);
    // Everything used after the await was captured in guarded pointers before it, because the page
    // or the cubits may be destroyed while the dialog is open. An invalid answer leaves everything
    // unchanged.
    if (!self || !answer.isValid() || !configuration || !auth) {
        co_return;
    }
    const QString trimmed = answer.toString().trimmed();
    // A blank answer means no override, so choosing the default clears the stored URL. The
    // comparison is between optionals: no override against no override matches, and so do two
    // equal strings.
    const std::optional<QString> chosen = trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
    if (chosen == stored) {
        if (notifications) {
            notifications->notify(QStringLiteral("info"), ::tr(QStringLiteral("developerApiEndpointUnchanged")));
        }
        co_return;
    }
    // The session ends against the backend that knows it; only then does the new one count.
    // Built apart from the co_await: GCC 12 destroys a capturing lambda written inside one twice.
    std::function<void()> storeEndpoint = [configuration, chosen] {
        // The step holds its own copies of the guarded cubit and the chosen value, so it does
        // nothing when the cubit is gone by the time logout calls it.
        if (configuration) {
            configuration->updateApiUrl(chosen);
        }
    };
    // The success notice comes only after the logout task finishes. An exception from the logout
    // leaves this coroutine before the notice is shown.
    co_await auth->logoutForEndpointChange(std::move(storeEndpoint));
    if (notifications) {
        notifications->notify(QStringLiteral("success"), ::tr(QStringLiteral("developerApiEndpointUpdated")));
    }
}

QCoro::Task<bool> DeveloperOptionsScreen::confirm(QString title, QString content, QString confirmText, bool danger) {
    // The dialog has no parent. Cancel and confirm close it through the navigator with false and
    // true; any other close yields a value whose toBool is false, such as an invalid QVariant.
    auto *dialog = new RoundedDialog(QString(), 20);
    dialog->setObjectName(QStringLiteral("developerConfirmation"));
    dialog->title()->setText(title);
    auto *text = new QLabel(content, dialog);
    text->setWordWrap(true);
    text->setMaximumWidth(440);
    text->setStyleSheet(QStringLiteral("color: %1;").arg(currentTheme(this).dialogContentColor.name()));
    dialog->content()->addWidget(text);
    QPushButton *cancel = dialog->addCancelButton();
    auto *ok = new QPushButton(confirmText, dialog);
    ok->setObjectName(QStringLiteral("confirmButton"));
    // The danger variant only styles the confirm button; both kinds of confirmation behave the
    // same.
    if (danger) {
        ok->setProperty("variant", QStringLiteral("danger"));
    }
    dialog->actions()->addWidget(ok);
    connect(cancel, &QPushButton::clicked, dialog, [dialog] { GlobalNavigator::closeDialog(dialog, false); });
    connect(ok, &QPushButton::clicked, dialog, [dialog] { GlobalNavigator::closeDialog(dialog, true); });
    const QVariant answer = co_await GlobalNavigator::instance().showDialog(dialog);
    co_return answer.toBool();
}

QCoro::Task<void> DeveloperOptionsScreen::handleCorruptTokens() {
    QPointer<DeveloperOptionsScreen> self(this);
    QPointer<AuthCubit> auth = services_.auth;
    QPointer<UiNotificationCubit> notifications = services_.notifications;
    // Without a live auth cubit or a signed-in session there is nothing to overwrite, so an info
    // notice is shown and no dialog opens.
    if (!auth || !auth->state().isLoggedIn) {
        if (notifications) {
            notifications->notify(QStringLiteral("info"), QStringLiteral("Not logged in — nothing to corrupt."));
        }
        co_return;
    }
    const bool confirmed = co_await confirm(
        QStringLiteral("Corrupt auth tokens?"),
        QStringLiteral("This overwrites the access and refresh tokens with invalid values. It does NOT log out now — "
                       "fully restart (kill and relaunch) the app to verify the startup auto-logout routes you to the "
                       "login screen."),
        QStringLiteral("Corrupt"), false);
    // auth is checked again because the cubit may have been destroyed while the dialog was open.
    if (!self || !confirmed || !auth) {
        co_return;
    }
    // The session is not ended here; the notice asks for a full restart to see the invalid tokens
    // take effect.
    auth->updateTokens(kCorruptAccessToken, kCorruptRefreshToken);
    if (notifications) {
        notifications->notify(QStringLiteral("success"),
                              QStringLiteral("Tokens corrupted. Fully restart the app to test auto-logout."));
    }
}

QCoro::Task<void> DeveloperOptionsScreen::handleClearSavedCredentials() {
    QPointer<DeveloperOptionsScreen> self(this);
    QPointer<UiNotificationCubit> notifications = services_.notifications;
    SecureValues *store = services_.secureStore;
    const bool confirmed = co_await confirm(
        QStringLiteral("Clear saved login credentials?"),
        QStringLiteral("Removes the Remember-Me email and password from secure storage. After this, the splash silent "
                       "re-auth can no longer log you back in automatically following a forced logout."),
        QStringLiteral("Clear"), true);
    // A null store ends the action after the dialog without any notice.
    if (!self || !confirmed || store == nullptr) {
        co_return;
    }
    try {
        const QStringList keys{QStringLiteral("remember_me"), QStringLiteral("saved_email"),
                               QStringLiteral("saved_password")};
        // The keys are removed one after another. A failure on any key jumps to the catch, which
        // leaves the earlier keys removed and the later ones in place, and shows a single error
        // notice.
        for (const QString &key : keys) {
            co_await store->remove(key);
        }
        if (notifications) {
            notifications->notify(QStringLiteral("success"),
                                  QStringLiteral("Saved credentials cleared. Silent re-auth is now disabled."));
        }
    } catch (...) {
        if (notifications) {
            notifications->notify(QStringLiteral("error"), QStringLiteral("Failed to clear saved credentials: ") +
                                                               describeError(std::current_exception()));
        }
    }
}
