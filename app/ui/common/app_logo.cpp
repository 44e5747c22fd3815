/*
 * Shows the light or dark logo asset and picks between them from a forced flag, the stored setting
 * or the desktop. The registry builds it from named arguments. reload() works out the asset key
 * and loads the pixmap, going through the shared pixmap cache. It runs at construction and again
 * through a repaint scheduler that follows the configuration holder and theme changes. paintEvent
 * then scales the pixmap to cover the widget, cropping the middle.
 */
#include "ui/common/app_logo.h"

#include <QPainter>
#include <QPixmapCache>

#include "blocs/appConfiguration/app_configuration_cubit.h"
#include "globals/vars.h"
#include "router/app_screens.h"
#include "router/screen_registry.h"
#include "themes/theme_manager.h"
#include "ui/common/repaint_scheduler.h"
#include "utils/assets.h"

// The shared component of the splash and the signed-in header: {width, height, forceDark}.
void registerAppLogo(ScreenRegistry &registry) {
    // Missing arguments fall back to a 120 by 35 box that is not forced dark.
    registry.registerComponent(ScreenRegistry::appLogo, [](const QVariantMap &arguments, QWidget *parent) -> QWidget * {
        return new AppLogo(arguments.value(QStringLiteral("width"), 120).toInt(),
                           arguments.value(QStringLiteral("height"), 35).toInt(),
                           arguments.value(QStringLiteral("forceDark"), false).toBool(), &Vars::appConfigurationCubit(),
                           parent);
    });
}

AppLogo::AppLogo(int width, int height, bool forceDark, AppConfigurationCubit *configuration, QWidget *parent)
    : QWidget(parent), forceDark_(forceDark), configuration_(configuration) {
    setObjectName(QStringLiteral("appLogo"));
    setFixedSize(width, height);
    // The logo never takes clicks; they pass to the widget beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Configuration and theme changes reach reload() through this scheduler rather than directly.
    auto *repaint = new RepaintScheduler(this, [this] { reload(); });
    repaint->follow(configuration_.data());
    connect(&ThemeManager::instance(), &ThemeManager::themeChanged, repaint, &RepaintScheduler::markDirty);
    reload();
}

bool AppLogo::isDark() const {
    if (forceDark_) {
        return true;
    }
    if (!configuration_) {
        // The theme manager's mode mirrors the stored setting (the root widget keeps it so).
        return ThemeManager::instance().brightness() == Brightness::dark;
    }
    // A stored setting decides whenever it is present; only when it is unset does the desktop's
    // brightness decide.
    if (configuration_->state().isDarkMode) {
        return *configuration_->state().isDarkMode;
    }
    return ThemeManager::instance().platformBrightness() == Brightness::dark;
}

QString AppLogo::assetKeyFor(bool dark) {
    return dark ? QStringLiteral("assets/app_logo_dark.png") : QStringLiteral("assets/app_logo_light.png");
}

QString AppLogo::assetKey() const {
    return assetKeyFor(isDark());
}

void AppLogo::reload() {
    const QString key = assetKey();
    // A theme change that leaves the key the same loads nothing and does not repaint.
    if (key == loadedKey_) {
        return;
    }
    loadedKey_ = key;
    const QString path = Assets::path(key);
    // The cache is keyed by the asset's path, so logos of either colour share one loaded pixmap. A
    // pixmap that failed to load is not cached.
    if (!QPixmapCache::find(path, &pixmap_)) {
        pixmap_ = QPixmap(path);
        if (!pixmap_.isNull()) {
            QPixmapCache::insert(path, pixmap_);
        }
    }
    update();
}

void AppLogo::paintEvent(QPaintEvent *) {
    // A missing asset leaves the box empty.
    if (pixmap_.isNull()) {
        return;
    }
    // Cover: scale until both sides fill the box, then crop the middle.
    const QSizeF box = size();
    const QSizeF image = pixmap_.size();
    // The larger ratio makes both sides fill the box. For a 120 by 35 box and a 240 by 140 image,
    // the ratios are 0.5 and 0.25, so the scale is 0.5. The source shown is 240 by 70, cropped
    // from y = 35.
    const qreal scale = std::max(box.width() / image.width(), box.height() / image.height());
    const QSizeF shown(box.width() / scale, box.height() / scale);
    const QRectF source(QPointF((image.width() - shown.width()) / 2, (image.height() - shown.height()) / 2), shown);
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(QRectF(rect()), pixmap_, source);
}
