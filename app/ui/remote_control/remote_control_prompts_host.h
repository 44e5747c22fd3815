#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

#include "remote_control/consent/remote_control_prompts.h"

class AccessibilityDisclosureScreen;
class RemoteControlConsentDialog;

// The consent flow's dialogs over the application's main window, one of each at a time.
class RemoteControlPromptsHost : public RemoteControlPrompts {
public:
    // `window` finds the window to ask in (null when there is none).
    explicit RemoteControlPromptsHost(std::function<QWidget *()> window);
    ~RemoteControlPromptsHost() override;

    bool hasWindow() const override;
    QCoro::Task<bool> askConsent(QString agentName) override;
    void dismissConsent() override;
    QCoro::Task<bool> showDisclosure() override;
    void dismissDisclosure() override;
    void tell(const QString &key) override;

    RemoteControlConsentDialog *consentDialog() const { return consent_; }
    AccessibilityDisclosureScreen *disclosure() const { return disclosure_; }

    // The application's main window: the largest shown top-level window that is not a
    // dialog, tool window or popup.
    static QWidget *mainWindow();

private:
    std::function<QWidget *()> window_;
    QPointer<RemoteControlConsentDialog> consent_;
    QPointer<AccessibilityDisclosureScreen> disclosure_;
};
