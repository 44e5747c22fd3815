#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QStackedLayout>
#include <QWidget>

#include <chrono>
#include <functional>

#include "main/bootstrap.h"

// Shows the loading screen while start-up runs, then swaps in the root application
// exactly once, whatever start-up did: finished, failed or hit its cap.
class DesktopBootstrapApp : public QWidget {
    Q_OBJECT
public:
    struct Options {
        std::function<QCoro::Task<void>()> bootstrap = [] { return bootstrapVelmora(); };
        std::function<QWidget *()> buildRootApp;
        std::chrono::milliseconds bootstrapCap{std::chrono::seconds(45)};
        QString gettingThereText;
    };

    explicit DesktopBootstrapApp(Options options, QWidget *parent = nullptr);

    QWidget *rootApp() const { return root_; }

Q_SIGNALS:
    void rootAppShown();

private:
    void begin();
    QCoro::Task<void> start();

    Options options_;
    QStackedLayout *stack_ = nullptr;
    QWidget *loading_ = nullptr;
    QPointer<QWidget> root_;
    bool started_ = false;
};
