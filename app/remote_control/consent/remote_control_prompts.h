#pragma once

#include <QCoro/QCoroTask>
#include <QString>

// What the consent flow shows the user. The window side implements it and installs it;
// the flow only knows this seam, so it stays free of widgets.
class RemoteControlPrompts {
public:
    virtual ~RemoteControlPrompts() = default;

    // Whether a shown window is there to ask in.
    virtual bool hasWindow() const = 0;
    // The modal consent dialog: true for "proceed", false for "reject" or a dismissal.
    virtual QCoro::Task<bool> askConsent(QString agentName) = 0;
    virtual void dismissConsent() = 0;
    // The disclosure page: true for accept, false for decline or a dismissal.
    virtual QCoro::Task<bool> showDisclosure() = 0;
    virtual void dismissDisclosure() = 0;
    // A short message to the user (a translation key).
    virtual void tell(const QString &key) = 0;

    // The prompts of the application's window; null until the window side installed them.
    static RemoteControlPrompts *installed();
    static void install(RemoteControlPrompts *prompts);
};
