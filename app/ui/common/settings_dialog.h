#pragma once

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPointer>

class ScreenRegistry;

// The compact settings in a 480-wide dialog with rounded corners: the dialog of the
// sign-in frames and of the tray. Its body is the screen registered for "/settings",
// built with the extra value {"fullPage": false}; while none is registered the dialog
// stands empty. The body closes the dialog with a result through the global navigator
// (GlobalNavigator::pop), e.g. "developer-options".
class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    explicit SettingsDialog(const ScreenRegistry &screens, QWidget *parent = nullptr);

    // The settings screen inside, or null while none is registered.
    QWidget *body() const { return body_; }

    static constexpr int kWidth = 480;
    static inline const QString kDeveloperOptionsResult = QStringLiteral("developer-options");

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *body_ = nullptr;
};

// Opens the settings dialog through the global navigator and, when it closes with
// "developer-options" while `context` still lives, pushes "/developer-options".
QCoro::Task<void> openSettingsDialog(QPointer<QWidget> context);
