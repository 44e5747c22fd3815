#pragma once

#include <QWidget>

// The left half of the wide sign-in frame: a dark-blue diagonal gradient with two soft
// circles, the logo, the page's hero title and subtitle, the three feature rows and the
// application's name.
class AuthHeroPanel : public QWidget {
    Q_OBJECT
public:
    AuthHeroPanel(const QString &titleKey, const QString &subtitleKey, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
