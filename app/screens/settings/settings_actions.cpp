// The settings screen's actions: the developer gate, the confirmations of sign-out and
// account deletion, the language picker and the picture change.
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "blocs/appConfiguration/app_configuration_cubit.h"
#include "blocs/auth/auth_cubit.h"
#include "blocs/uiNotification/ui_notification_cubit.h"
#include "core/detached.h"
#include "data/api/api_exceptions.h"
#include "data/logger/logger_repository.h"
#include "localization/locale_element.h"
#include "localization/localizations.h"
#include "localization/offered_locales.h"
#include "router/app_router.h"
#include "router/navigator.h"
#include "router/route_table.h"
#include "screens/settings/settings_screen.h"
#include "themes/material_icons.h"
#include "themes/theme_manager.h"
#include "ui/common/conditional_loader.h"
#include "ui/common/repaint_scheduler.h"
#include "ui/common/settings_dialog.h"
#include "ui/profile_photo/profile_picture_flow.h"
#include "ui/settings/rounded_dialog.h"

namespace {

// Builds a word-wrapped body label in the theme's dialog content colour, with its text bound to
// the given localization key.
QLabel *contentText(const QString &key, QWidget *parent) {
    auto *label = new QLabel(parent);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(currentTheme(parent).dialogContentColor.name()));
    bindText(label, key);
    return label;
}

// A confirmation with a cancel button and a red confirm button that turns into a ring
// while `confirm` runs. The dialog stays open until `confirm` closes it.
RoundedDialog *confirmationDialog(const QString &titleKey, const QString &contentKey, const QString &confirmKey,
                                  const QString &name,
                                  std::function<QCoro::Task<void>(QPointer<RoundedDialog>)> confirm) {
    auto *dialog = new RoundedDialog(titleKey, 20);
    dialog->setObjectName(name);
    dialog->content()->addWidget(contentText(contentKey, dialog));
    QPushButton *cancel = dialog->addCancelButton();
    auto *confirmButton = new LoadingButton(confirmKey, dialog);
    confirmButton->setObjectName(QStringLiteral("confirmButton"));
    confirmButton->setProperty("variant", QStringLiteral("danger"));
    dialog->actions()->addWidget(confirmButton);
    QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog] { GlobalNavigator::closeDialog(dialog); });
    // The isLoading check drops repeated clicks while confirm runs. Both buttons are disabled so
    // the dialog cannot be cancelled mid-action. confirm receives a QPointer to the dialog so it
    // can tell whether the dialog was destroyed before it finishes, and it runs detached rather
    // than being awaited here.
    QObject::connect(confirmButton, &QPushButton::clicked, dialog, [dialog, cancel, confirmButton, confirm] {
        if (confirmButton->isLoading()) {
            return;
        }
        confirmButton->setLoading(true);
        confirmButton->setEnabled(false);
        cancel->setEnabled(false);
        Detached::run(confirm(QPointer<RoundedDialog>(dialog)), QStringLiteral("Settings confirmation"));
    });
    return dialog;
}

// Undoes the busy state that confirmationDialog sets after an action fails. Every push button in
// the dialog is re-enabled and any loading ring is stopped, so the user can retry or cancel. Does
// nothing once the dialog is gone.
void clearBusy(const QPointer<RoundedDialog> &dialog) {
    if (!dialog) {
        return;
    }
    for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
        button->setEnabled(true);
        if (auto *loading = qobject_cast<LoadingButton *>(button)) {
            loading->setLoading(false);
        }
    }
}

// Runs from the confirm button of the sign-out dialog. On failure the error is logged and the
// dialog is made usable again. On success, and only while the dialog still exists, the dialog is
// closed, the navigator stack is popped to its first entry and the router replaces the current
// route with the login path. The success notification is sent whether or not the dialog still
// exists.
QCoro::Task<void> confirmLogout(SettingsServices services, QPointer<RoundedDialog> dialog) {
    if (!services.auth) {
        co_return;
    }
    try {
        co_await services.auth->logoutAndForgetPassword(false);
    } catch (...) {
        if (services.logger != nullptr) {
            services.logger->error(QStringLiteral("Logout failed: ") + describeError(std::current_exception()));
        }
        clearBusy(dialog);
        co_return;
    }
    if (dialog) {
        GlobalNavigator::closeDialog(dialog);
        GlobalNavigator::instance().popUntilFirst();
        if (services.router) {
            services.router->replace(RoutePaths::login);
        }
    }
    if (services.notifications) {
        services.notifications->notify(QStringLiteral("success"), QStringLiteral("Logged out successfully"));
    }
}

// Unlike sign-out, a failed deletion is only logged. The dialog is closed in both cases, and no
// navigation happens here.
QCoro::Task<void> confirmDelete(SettingsServices services, QPointer<RoundedDialog> dialog) {
    if (!services.auth) {
        co_return;
    }
    try {
        co_await services.auth->deleteAccount();
    } catch (...) {
        if (services.logger != nullptr) {
            services.logger->error(QStringLiteral("Account deletion failed: ") +
                                   describeError(std::current_exception()));
        }
    }
    if (dialog) {
        GlobalNavigator::closeDialog(dialog);
    }
}

}  // namespace

// popUntilFirst clears whatever the navigator has stacked before the confirmation opens. The
// services are copied into the lambda, so the confirmation task does not depend on this screen
// staying alive.
void SettingsScreen::showLogoutDialog() {
    GlobalNavigator::instance().popUntilFirst();
    SettingsServices services = services_;
    auto *dialog =
        confirmationDialog(QStringLiteral("logoutConfirmationTitle"), QStringLiteral("logoutConfirmationContent"),
                           QStringLiteral("logoutButton"), QStringLiteral("logoutDialog"),
                           [services](QPointer<RoundedDialog> d) { return confirmLogout(services, d); });
    Detached::run(GlobalNavigator::instance().showDialog(dialog), QStringLiteral("Sign-out confirmation"));
}

// Same flow as sign-out, with the account deletion task as the confirm action.
void SettingsScreen::showDeleteAccountDialog() {
    GlobalNavigator::instance().popUntilFirst();
    SettingsServices services = services_;
    auto *dialog = confirmationDialog(QStringLiteral("deleteAccountTitle"), QStringLiteral("deleteAccountContent"),
                                      QStringLiteral("deleteButton"), QStringLiteral("deleteAccountDialog"),
                                      [services](QPointer<RoundedDialog> d) { return confirmDelete(services, d); });
    Detached::run(GlobalNavigator::instance().showDialog(dialog), QStringLiteral("Delete-account confirmation"));
}

// Shows a dismissible list of the offered languages, where each item stores its locale tag under
// Qt::UserRole. The current locale, if there is one, is shown in bold with the check icon and made
// the current item. Choosing an item writes its locale to the configuration cubit and closes the
// dialog.
void SettingsScreen::showLanguagePicker() {
    auto *dialog = new RoundedDialog(QStringLiteral("language"), 20);
    dialog->setObjectName(QStringLiteral("languagePicker"));
    dialog->setDismissible(true);
    auto *list = new QListWidget(dialog);
    list->setObjectName(QStringLiteral("languageList"));
    list->setFixedSize(360, 420);
    list->setFrameShape(QFrame::NoFrame);
    list->setStyleSheet(QStringLiteral("QListWidget { background: transparent; color: %1; }"
                                       "QListWidget::item { padding: 8px 4px; }")
                            .arg(appColors(this).dialogText.name()));
    const std::optional<Locale> current =
        services_.appConfiguration ? appLocale(services_.appConfiguration->state()) : std::nullopt;
    const QIcon check = MaterialIcons::icon(char32_t(0xE156), currentTheme(this).colorScheme.primary, 20);
    for (const LocaleElement &entry : offeredLocaleList(current)) {
        auto *item = new QListWidgetItem(entry.name, list);
        item->setData(Qt::UserRole, entry.locale.tag());
        if (current && entry.locale == *current) {
            QFont bold = item->font();
            bold.setWeight(QFont::DemiBold);
            item->setFont(bold);
            item->setIcon(check);
            list->setCurrentItem(item);
        }
    }
    // The list takes the screen's layout direction, so right-to-left languages are laid out
    // mirrored.
    list->setLayoutDirection(layoutDirection());
    dialog->content()->addWidget(list);
    // Held as a QPointer because the cubit may be gone by the time an item is chosen.
    QPointer<AppConfigurationCubit> configuration = services_.appConfiguration;
    connect(list, &QListWidget::itemActivated, dialog, [dialog, configuration](QListWidgetItem *item) {
        if (configuration) {
            configuration->updateLocale(Locale::fromTag(item->data(Qt::UserRole).toString()));
        }
        GlobalNavigator::closeDialog(dialog);
    });
    // Forwards single clicks to itemActivated, so one click chooses a language as well as the
    // platform's activation gesture.
    connect(list, &QListWidget::itemClicked, list, &QListWidget::itemActivated);
    Detached::run(GlobalNavigator::instance().showDialog(dialog), QStringLiteral("Language picker"));
}

// Asks for the developer access code and yields true only when the typed, trimmed text equals it.
// The code is read once, when the dialog opens; with no provider or an empty code, no input
// unlocks. Cancel, or any other close, yields false.
QCoro::Task<bool> SettingsScreen::promptDeveloperAccess() {
    QPointer<SettingsScreen> self(this);
    const QString code = services_.developerAccessCode ? services_.developerAccessCode() : QString();
    QPointer<UiNotificationCubit> notifications = services_.notifications;

    auto *dialog = new RoundedDialog(QStringLiteral("developerAccessTitle"), 20);
    dialog->setObjectName(QStringLiteral("developerAccessDialog"));
    auto *field = new QLineEdit(dialog);
    field->setObjectName(QStringLiteral("accessCodeField"));
    field->setEchoMode(QLineEdit::Password);
    field->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    field->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;"));  // "•"
    auto *label = new QLabel(dialog);
    bindText(label, QStringLiteral("developerAccessCodeLabel"));
    label->setBuddy(field);
    auto *helper = new QLabel(dialog);
    helper->setObjectName(QStringLiteral("accessCodeHelper"));
    helper->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(appColors(this).textSecondary.name()));
    bindText(helper, QStringLiteral("developerAccessCodeHelper"));
    auto *error = new QLabel(dialog);
    error->setObjectName(QStringLiteral("accessCodeError"));
    error->setStyleSheet(
        QStringLiteral("color: %1; font-size: 12px;").arg(currentTheme(this).colorScheme.error.name()));
    bindText(error, QStringLiteral("developerIncorrectCode"));
    error->hide();
    dialog->content()->addWidget(label);
    dialog->content()->addWidget(field);
    dialog->content()->addWidget(helper);
    dialog->content()->addWidget(error);
    QPushButton *cancel = dialog->addCancelButton();
    auto *unlock = new QPushButton(dialog);
    unlock->setObjectName(QStringLiteral("unlockButton"));
    bindText(unlock, QStringLiteral("unlock"));
    unlock->setDefault(true);
    dialog->actions()->addWidget(unlock);

    // Shared between the two connected copies of the lambda and this coroutine, so after the
    // dialog closes the code can tell whether a wrong code was ever submitted.
    auto attempted = std::make_shared<bool>(false);
    auto attempt = [dialog, field, error, code, attempted] {
        *attempted = true;
        if (!code.isEmpty() && field->text().trimmed() == code) {
            GlobalNavigator::closeDialog(dialog, true);
            return;
        }
        // A wrong code keeps the dialog open, shows the error line, restyles the field through its
        // error property and selects the text for retyping.
        error->show();
        field->setProperty("error", true);
        field->style()->unpolish(field);
        field->style()->polish(field);
        field->selectAll();
    };
    connect(unlock, &QPushButton::clicked, dialog, attempt);
    connect(field, &QLineEdit::returnPressed, dialog, attempt);
    connect(cancel, &QPushButton::clicked, dialog, [dialog] { GlobalNavigator::closeDialog(dialog, false); });
    field->setFocus();

    // The screen may be destroyed while the dialog is open, so self is checked before anything
    // else is touched. The failure notification is sent only when at least one wrong code was
    // submitted, not on a plain cancel.
    const QVariant result = co_await GlobalNavigator::instance().showDialog(dialog);
    if (!self) {
        co_return false;
    }
    if (result.toBool()) {
        co_return true;
    }
    if (*attempted && notifications) {
        notifications->notify(QStringLiteral("error"), ::tr(QStringLiteral("developerInvalidCodeNotification")));
    }
    co_return false;
}

// After a successful unlock, the full page pushes the developer options route. The compact layout
// instead pops the current navigator entry with kDeveloperOptionsResult as its result.
QCoro::Task<void> SettingsScreen::navigateToDeveloperOptions() {
    QPointer<SettingsScreen> self(this);
    const bool unlocked = co_await promptDeveloperAccess();
    if (!self || !unlocked) {
        co_return;
    }
    if (fullPage_) {
        if (services_.router) {
            Detached::run(services_.router->push(RoutePaths::developerOptions),
                          QStringLiteral("Open developer options"));
        }
        co_return;
    }
    GlobalNavigator::instance().pop(SettingsDialog::kDeveloperOptionsResult);
}

// uploading_ blocks a second run while one is in progress and is shown on the profile card;
// markDirty schedules a rebuild so the card reflects it. The auth cubit and the logger are taken
// before any await, because the screen may be destroyed while the picker is open.
QCoro::Task<void> SettingsScreen::changeProfilePhoto() {
    if (uploading_ || !services_.auth) {
        co_return;
    }
    QPointer<SettingsScreen> self(this);
    QPointer<AuthCubit> auth = services_.auth;
    LoggerRepository *logger = services_.logger;
    uploading_ = true;
    repaint_->markDirty();
    try {
        std::optional<QByteArray> bytes;
        if (services_.pickProfileImage) {
            auto pick = services_.pickProfileImage(QPointer<QWidget>(this));
            bytes = co_await std::move(pick);
        }
        // Nothing is uploaded when the screen is gone, when the picker gave no bytes or empty
        // bytes, or when the auth cubit was destroyed.
        if (self && bytes && !bytes->isEmpty() && auth) {
            co_await uploadProfilePictureWithCacheEviction(*auth, *bytes);
        }
    } catch (...) {
        if (logger != nullptr) {
            logger->error(QStringLiteral("Failed to update profile picture from settings"),
                          describeError(std::current_exception()));
        }
    }
    if (self) {
        self->uploading_ = false;
        self->repaint_->markDirty();
    }
}
