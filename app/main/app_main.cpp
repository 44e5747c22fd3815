#include "main/app_main.h"

#include <QPixmapCache>
#include <QVBoxLayout>
#include <QWidget>

#include "engine.h"
#include "main/desktop_bootstrap_app.h"
#include "main/platform_binding.h"

namespace {

constexpr int kImageCacheBytes = 52'428'800;

void limitImageCache() {
    // Qt's pixmap cache is bounded by size only; the byte limit is the one that matters.
    QPixmapCache::setCacheLimit(kImageCacheBytes / 1024);
}

void initDesktopWindow(QWidget *view) {
    QWidget *window = view->window();
    window->setMinimumSize(1024, 640);
    window->resize(1280, 800);
    window->show();
}

}  // namespace

void velmoraAppMain(engine::Engine &engine) {
    PlatformBinding::attach(&engine);
    // Media playback starts on first use, so start-up does not pay for it.
    limitImageCache();

    QWidget *view = engine.view();
    if (view == nullptr) {
        return;
    }
    initDesktopWindow(view);

    DesktopBootstrapApp::Options options;
    options.gettingThereText = QStringLiteral("Getting there");
    auto *layout = view->layout() != nullptr ? view->layout() : new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new DesktopBootstrapApp(std::move(options), view));
}
