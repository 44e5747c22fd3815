#include "main/desktop_bootstrap_app.h"

#include <QTimer>

#include "core/detached.h"
#include "core/time_cap.h"
#include "engine/debug_print.h"
#include "ui/loading/desktop_loading_screen.h"

namespace {

constexpr std::chrono::milliseconds kFirstFrameWait{100};

}  // namespace

DesktopBootstrapApp::DesktopBootstrapApp(Options options, QWidget *parent)
    : QWidget(parent), options_(std::move(options)) {
    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    auto *loading = new DesktopLoadingScreen(options_.gettingThereText, this);
    loading_ = loading;
    stack_->addWidget(loading_);
    // Start-up begins once the loading screen is on screen, so its first frame does not
    // wait for start-up's own work; a window that is not shown begins after a short wait.
    connect(loading, &DesktopLoadingScreen::firstPainted, this, &DesktopBootstrapApp::begin, Qt::QueuedConnection);
    QTimer::singleShot(kFirstFrameWait, this, &DesktopBootstrapApp::begin);
}

void DesktopBootstrapApp::begin() {
    if (started_) {
        return;
    }
    started_ = true;
    Detached::run(start(), QStringLiteral("desktop bootstrap"));
}

QCoro::Task<void> DesktopBootstrapApp::start() {
    QPointer<DesktopBootstrapApp> self(this);
    try {
        const bool finished = co_await TimeCap::within(options_.bootstrap(), options_.bootstrapCap);
        if (!finished) {
            debugPrint(QStringLiteral("[DesktopBootstrap] bootstrap timed out after 45s; showing app"));
        }
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("[DesktopBootstrap] bootstrap failed: ") + QString::fromUtf8(e.what()) +
                   QStringLiteral("\n"));
    } catch (...) {
        debugPrint(QStringLiteral("[DesktopBootstrap] bootstrap failed: unknown error\n"));
    }
    if (!self) {
        co_return;
    }
    QWidget *root = options_.buildRootApp ? options_.buildRootApp() : new QWidget;
    root_ = root;
    stack_->addWidget(root);
    stack_->setCurrentWidget(root);
    stack_->removeWidget(loading_);
    loading_->deleteLater();
    loading_ = nullptr;
    Q_EMIT rootAppShown();
}
