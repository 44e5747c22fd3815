#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include "blocs/appConfiguration/app_configuration_state.h"
#include "blocs/auth/auth_state.h"
#include "screens/settings/settings_services.h"

#include "ui/settings/profile_card.h"
class QScrollArea;
class RepaintScheduler;

// The user's preferences (theme, language), the way into the developer options, the
// signed-in client's card with the picture change, and sign-out and account deletion.
// The routed page "/settings" (fullPage) groups rows under section labels, at most 720
// wide; the compact form inside the settings dialog shows tiles in cards.
class SettingsScreen : public QWidget {
    Q_OBJECT
public:
    SettingsScreen(bool fullPage, SettingsServices services, QWidget *parent = nullptr);

    bool fullPage() const { return fullPage_; }
    bool uploading() const { return uploading_; }
    ProfileCard *profileCard() const { return profileCard_; }
    // Rebuilds on the turn after a change; tests flush it to look at once.
    RepaintScheduler *repaintScheduler() const { return repaint_; }

    // The row and tile actions.
    QCoro::Task<void> navigateToDeveloperOptions();
    QCoro::Task<bool> promptDeveloperAccess();
    QCoro::Task<void> changeProfilePhoto();
    void showLogoutDialog();
    void showDeleteAccountDialog();
    void showLanguagePicker();

    // The compact form asks for the height of its content, up to kMaxCompactHeight.
    QSize sizeHint() const override;

    static constexpr int kMaxPageWidth = 720;
    static constexpr int kMaxCompactHeight = 640;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();
    QWidget *buildPage();
    QWidget *buildCompact();
    QWidget *darkModeSwitch(QWidget *parent);
    QWidget *profileCardFor(bool compact, QWidget *parent);
    QString currentLanguageName() const;

    bool fullPage_;
    SettingsServices services_;
    bool uploading_ = false;
    RepaintScheduler *repaint_ = nullptr;
    QScrollArea *scroll_ = nullptr;
    QPointer<ProfileCard> profileCard_;
};
