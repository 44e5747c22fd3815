/*
 * Puts the remote-control consent flow on screen. askConsent and showDisclosure each find a window
 * through the stored callback, replace any earlier dialog of their kind, and show the new one over
 * that window. Each then awaits answerOf, which turns the dialog's finished or destroyed signal
 * into a bool and schedules the dialog's deletion. The QPointer members track the current dialogs,
 * so the dismiss methods can end them as refusals and the destructor can delete them.
 * installRemoteControlPrompts registers one host that looks up the main window at each question.
 */
#include "ui/remote_control/remote_control_prompts_host.h"

#include <QApplication>

#include "blocs/uiNotification/ui_notification_cubit.h"
#include "completion/completion.h"
#include "globals/vars.h"
#include "localization/localizations.h"
#include "router/app_screens.h"
#include "ui/remote_control/accessibility_disclosure_screen.h"
#include "ui/remote_control/remote_control_consent_dialog.h"

namespace {

// Centred over `window`, never larger than it.
void placeOver(QWidget *dialog, QWidget *window) {
    // Sizes the dialog first, so that the half-width and half-height offsets put its centre on the
    // window's centre in global coordinates.
    dialog->adjustSize();
    const QPoint centre = window->mapToGlobal(window->rect().center());
    dialog->move(centre - QPoint(dialog->width() / 2, dialog->height() / 2));
}

// The dialog's answer; the dialog goes once it has given it.
QCoro::Task<bool> answerOf(QDialog *dialog) {
    Completion<bool> answer;
    QObject::connect(dialog, &QDialog::finished, dialog, [answer, dialog](int result) mutable {
        answer.complete(result == QDialog::Accepted);
        dialog->deleteLater();
    });
    // Covers a dialog deleted without finishing, such as the one replaced in askConsent; the
    // waiting task then gets false.
    QObject::connect(dialog, &QObject::destroyed, [answer]() mutable { answer.complete(false); });
    co_return co_await answer;
}

}  // namespace

RemoteControlPromptsHost::RemoteControlPromptsHost(std::function<QWidget *()> window) : window_(std::move(window)) {}

RemoteControlPromptsHost::~RemoteControlPromptsHost() {
    delete consent_.data();
    delete disclosure_.data();
}

QWidget *RemoteControlPromptsHost::mainWindow() {
    QWidget *best = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = widget->windowType();
        if (!widget->isVisible() || type == Qt::Dialog || type == Qt::Tool || type == Qt::Popup ||
            type == Qt::ToolTip || type == Qt::SplashScreen || type == Qt::Sheet) {
            continue;
        }
        // Keeps the largest area: a 1200x800 window (960000) beats a 400x300 one (120000), and on
        // a tie the first one found stays.
        if (best == nullptr || widget->width() * widget->height() > best->width() * best->height()) {
            best = widget;
        }
    }
    return best;
}

bool RemoteControlPromptsHost::hasWindow() const {
    QWidget *window = window_ ? window_() : nullptr;
    return window != nullptr && window->isVisible();
}

QCoro::Task<bool> RemoteControlPromptsHost::askConsent(QString agentName) {
    QWidget *window = window_ ? window_() : nullptr;
    // With no window there is no question, and the answer is false without anything being shown.
    if (window == nullptr) {
        co_return false;
    }
    delete consent_.data();  // a newer request replaces the older question
    auto *dialog = new RemoteControlConsentDialog(agentName, window);
    consent_ = dialog;
    // Not modal: the call's own controls (End call, the call strip) stay usable.
    dialog->show();
    placeOver(dialog, window);
    dialog->raise();
    dialog->activateWindow();
    co_return co_await answerOf(dialog);
}

void RemoteControlPromptsHost::dismissConsent() {
    if (consent_) {
        consent_->dismiss();
    }
}

QCoro::Task<bool> RemoteControlPromptsHost::showDisclosure() {
    QWidget *window = window_ ? window_() : nullptr;
    if (window == nullptr) {
        co_return false;
    }
    delete disclosure_.data();
    auto *page = new AccessibilityDisclosureScreen(AccessibilityDisclosureScreen::configuredPrivacyPolicyUrl(), window);
    disclosure_ = page;
    // The page covers the window it is shown over.
    page->resize(window->size().expandedTo(page->minimumSize()));
    // The page was sized to the window and grown to its minimum where smaller: an 800x600 window
    // with a 900x500 minimum gives 900x600. open() makes the page window-modal, unlike the consent
    // dialog.
    page->open();
    page->move(window->mapToGlobal(QPoint(0, 0)));
    page->raise();
    page->activateWindow();
    co_return co_await answerOf(page);
}

void RemoteControlPromptsHost::dismissDisclosure() {
    if (disclosure_) {
        disclosure_->dismiss();
    }
}

void RemoteControlPromptsHost::tell(const QString &key) {
    Vars::uiNotificationCubit().notify(QStringLiteral("error"), tr(key));
}

void installRemoteControlPrompts() {
    // Never destroyed: its dialogs must not outlive the application object. The main window
    // is looked up at each question.
    static auto *host = new RemoteControlPromptsHost([] { return RemoteControlPromptsHost::mainWindow(); });
    RemoteControlPrompts::install(host);
}
