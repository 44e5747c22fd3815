#pragma once

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPointer>
#include <QWidget>

#include "layouts/desktop_layout_services.h"

class QLabel;
class QPushButton;

// The first-run dialog that asks for the microphone. A click outside does not dismiss it;
// Continue asks for the microphone and closes it, whatever the answer, and Escape is its
// Continue (the dialog has no other answer to give).
class SetupDialog : public QDialog {
    Q_OBJECT
public:
    SetupDialog(PermissionsPort permissions, QWidget *parent = nullptr);

    QPushButton *continueButton() const { return continue_; }
    bool isBusy() const { return busy_; }
    void reject() override;  // Escape: Continue, unless Continue is already on its way

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<void> onContinue();

    PermissionsPort permissions_;
    QPushButton *continue_ = nullptr;
    bool busy_ = false;
};

// Asks the microphone while it is not granted; checks again whenever the application
// comes back to the foreground, so it goes once the user grants it in the settings.
class MicrophonePermissionBanner : public QWidget {
    Q_OBJECT
public:
    explicit MicrophonePermissionBanner(PermissionsPort permissions, QWidget *parent = nullptr);

    bool isChecking() const { return checking_; }
    bool isMicGranted() const { return micGranted_; }
    QPushButton *grantButton() const { return grant_; }

    QCoro::Task<void> check();
    QCoro::Task<void> grant();

Q_SIGNALS:
    void checked();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    void restyle();

    PermissionsPort permissions_;
    bool checking_ = true;
    bool micGranted_ = true;
    QWidget *card_ = nullptr;
    QWidget *badge_ = nullptr;
    QLabel *bannerIcon_ = nullptr;
    QLabel *rowIcon_ = nullptr;
    QPushButton *grant_ = nullptr;
};

// What the signed-in area shows about permissions: the first-run dialog (once per
// installation, as the host's flag records) and the microphone banner.
class DesktopSessionBootstrap : public QWidget {
    Q_OBJECT
public:
    explicit DesktopSessionBootstrap(PermissionsPort permissions, QWidget *parent = nullptr);

    MicrophonePermissionBanner *banner() const { return banner_; }
    // The setup dialog while it is open.
    SetupDialog *setupDialog() const { return dialog_; }

Q_SIGNALS:
    // The first-run check has ended; `shown` tells whether the dialog was opened.
    void firstRunChecked(bool shown);

private:
    QCoro::Task<void> maybeShowSetupDialog();

    PermissionsPort permissions_;
    MicrophonePermissionBanner *banner_ = nullptr;
    QPointer<SetupDialog> dialog_;
};
