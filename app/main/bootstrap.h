#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <vector>

// The start-up tiers that run behind the loading screen. Each step of a tier runs
// concurrently with its siblings; a tier is abandoned (not cancelled) at its cap. A step
// that fails is logged and skips nothing else.
struct BootstrapPlan {
    using Step = std::function<QCoro::Task<void>()>;

    Step varsInit;
    std::vector<Step> tier1;  // persisted-state storage, local notifications
    // Runs right after tier 1, before anything can send a request: builds the app
    // configuration, whose stored base-URL override must be in place first.
    std::function<void()> afterTier1;
    std::vector<Step> tier2;  // call engine set-up
    std::function<void()> startPushTokenManager;
    // Tells the user, once, something they must know about this session (a key of
    // SessionNotices), such as settings that will not be kept.
    std::function<void(const QString &key)> notice;
    std::chrono::milliseconds tierCap{std::chrono::seconds(30)};

    // The plan of the running application, built from the registry.
    static BootstrapPlan standard();
};

QCoro::Task<void> bootstrapVelmora(BootstrapPlan plan = BootstrapPlan::standard());
