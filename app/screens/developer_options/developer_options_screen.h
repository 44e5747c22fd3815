#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>

#include "screens/settings/settings_services.h"

class QLabel;

// "/developer-options": which backend the application talks to (a predefined endpoint,
// the configured default or a custom base URL), and two test actions: corrupting the
// stored session tokens and clearing the remembered sign-in credentials.
class DeveloperOptionsScreen : public QWidget {
    Q_OBJECT
public:
    explicit DeveloperOptionsScreen(SettingsServices services, QWidget *parent = nullptr);

    QLabel *endpointSummary() const { return summary_; }
    // The endpoint tile's lines for the current configuration.
    QString endpointSummaryText() const;

    QCoro::Task<void> handleApiSelection();
    QCoro::Task<void> handleCorruptTokens();
    QCoro::Task<void> handleClearSavedCredentials();

    static inline const QString kCorruptAccessToken = QStringLiteral("kccriec.esybok.vgxnm.kxvps");
    static inline const QString kCorruptRefreshToken = QStringLiteral("tdzpshj.qwbddxf.iboaj.kyeol");

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *tile(char32_t icon, const QString &title, QLabel *subtitle, const QString &buttonText, const QString &name,
                  std::function<void()> run);
    QCoro::Task<bool> confirm(QString title, QString content, QString confirmText, bool danger);
    QString defaultUrl() const;

    SettingsServices services_;
    QLabel *summary_ = nullptr;
};
