#pragma once

#include <QDialog>
#include <QString>

class QPushButton;
class QVBoxLayout;

// The full-window page that explains remote control before the user allows it: what it
// does and does not do, the data involved, how to stay safe, and a link to the privacy
// policy. It returns the user's decision; only its two buttons (or dismiss()) close it.
class AccessibilityDisclosureScreen : public QDialog {
    Q_OBJECT
public:
    AccessibilityDisclosureScreen(QString privacyPolicyUrl, QWidget *parent = nullptr);

    // The translation key with "Mac" appended: the texts of the platform-specific variant.
    static QString platformKey(const QString &key) { return key + QStringLiteral("Mac"); }
    // The privacy-policy address of the settings ("PRIVACY_POLICY_URL"), or the default.
    static QString configuredPrivacyPolicyUrl();

    void dismiss();

    QPushButton *acceptButton() const { return accept_; }
    QPushButton *declineButton() const { return decline_; }
    const QString &privacyPolicyUrl() const { return privacyPolicyUrl_; }

    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void finish(bool answer);
    void openPrivacyPolicy();
    QWidget *buildBody();
    void addSection(QVBoxLayout *column, const QString &iconName, const QString &titleKey, const QString &introKey,
                    const QStringList &bulletKeys, const QString &footerKey);

    QString privacyPolicyUrl_;
    bool finished_ = false;
    QPushButton *decline_ = nullptr;
    QPushButton *accept_ = nullptr;
};
