#pragma once

#include <QWidget>

#include <memory>

#include "screens/splash/splash_startup.h"

class AppRouter;
class ScreenRegistry;

// The page of "/": the logo and a spinner while the start-up decision runs. The decision
// starts on the event-loop turn after the page is built and replaces this page with its
// target. (The call-routing watcher stands on this page too, once it is registered.)
class SplashScreen : public QWidget {
    Q_OBJECT
public:
    SplashScreen(AppRouter &router, quint64 pageKey, SplashServices services, SplashTiming timing = {},
                 const ScreenRegistry *components = nullptr, QWidget *parent = nullptr);

    const SplashStartup &startup() const { return *startup_; }

    // The services of the running application, read from the registry.
    static SplashServices registryServices();

private:
    std::shared_ptr<SplashStartup> startup_;
};
