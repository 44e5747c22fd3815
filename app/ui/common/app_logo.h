#pragma once

#include <QPixmap>
#include <QPointer>
#include <QWidget>

class AppConfigurationCubit;

// The application's logo at a fixed size, covering its box. Dark when forced, else as the
// stored dark-mode setting says, else as the desktop's brightness is; it follows changes
// of either. Without a configuration holder it follows the active theme, whose mode the
// root widget keeps equal to the stored setting.
class AppLogo : public QWidget {
    Q_OBJECT
public:
    AppLogo(int width, int height, bool forceDark, AppConfigurationCubit *configuration = nullptr,
            QWidget *parent = nullptr);

    bool isDark() const;
    // The asset drawn: "assets/app_logo_dark.png" or "assets/app_logo_light.png".
    QString assetKey() const;

    static QString assetKeyFor(bool dark);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void reload();

    bool forceDark_ = false;
    QPointer<AppConfigurationCubit> configuration_;
    QString loadedKey_;
    QPixmap pixmap_;
};
