#include "main/bootstrap.h"

#include <QElapsedTimer>

#include <algorithm>
#include <exception>

#include "blocs/appConfiguration/app_configuration_cubit.h"
#include "blocs/auth/auth_cubit.h"
#include "blocs/auth/auth_token_store.h"
#include "blocs/auth/push_token_account.h"
#include "blocs/uiNotification/session_notices.h"
#include "blocs/voip/voip_cubit.h"
#include "core/detached.h"
#include "core/hydrated_storage.h"
#include "core/time_cap.h"
#include "data/logger/logger_repository.h"
#include "data/push/desktop_push_token_manager.h"
#include "data/secure/mac_keychain_mode.h"
#include "data/storage/isar_hydrated_storage.h"
#include "globals/vars.h"
#include "platform/notifications/local_notification_manager.h"

namespace {

QString describe(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// A step that fails is logged and skips nothing else: the session goes on without what
// it would have given (a store that did not open is replaced by one in memory).
QCoro::Task<void> guarded(BootstrapPlan::Step step) {
    try {
        co_await step();
    } catch (...) {
        LoggerRepository::instance().warning(QStringLiteral("bootstrap: a start-up step failed (") +
                                             describe(std::current_exception()) + QStringLiteral("); continuing"));
    }
}

QCoro::Task<void> runTogether(std::vector<BootstrapPlan::Step> steps) {
    std::vector<QCoro::Task<void>> running;
    running.reserve(steps.size());
    for (auto &step : steps) {
        running.push_back(guarded(step));  // tasks start eagerly, so they overlap
    }
    for (auto &task : running) {
        co_await std::move(task);
    }
}

// Persisted state holders read the store when first built; if tier 1 could not
// install one, an in-memory store keeps the session usable until the next start, and
// the user is told that settings will not be kept.
void ensureSomeStorage(LoggerRepository &logger, const BootstrapPlan &plan) {
    if (HydratedStorage::instance() == nullptr) {
        logger.warning(
            QStringLiteral("bootstrap: persisted-state store unavailable; state will not survive a restart"));
        HydratedStorage::setInstance(std::make_shared<InMemoryHydratedStorage>());
        if (plan.notice) {
            plan.notice(SessionNotices::kSettingsNotKept);
        }
    }
}

// How long a locked store is tried again before the session goes on in memory. An
// instance that is still quitting frees it within moments; whatever else holds it may
// hold it for good, and the loading screen must not wait for that. A store that opens
// later is not swapped in: the state holders have read the in-memory one by then, and
// either their state or the saved one would be lost.
constexpr std::chrono::milliseconds kStoragePatience{3000};

}  // namespace

BootstrapPlan BootstrapPlan::standard() {
    BootstrapPlan plan;
    plan.varsInit = [] { return Vars::init(); };
    plan.afterTier1 = [] { Vars::appConfigurationCubit(); };
    // The session's tokens come from the secure store before the sign-in state is first
    // read; a load still running at the tier's cap leaves the session signed out.
    plan.tier1.push_back(
        [patience = std::min(kStoragePatience, plan.tierCap)] { return initializeHydratedStorage(false, patience); });
    plan.tier1.push_back([] {
        // A keyring that kept the probe waiting is asking the user something: start-up
        // does not wait for it a second time.
        if (!MacKeychainMode::keyringAnswered()) {
            Vars::authTokenStore().setStartupWait(std::chrono::milliseconds(0));
        }
        return Vars::authTokenStore().load();
    });
    plan.tier1.push_back([] { return Vars::localNotificationManager().init(); });
    plan.notice = [](const QString &key) { Vars::sessionNotices().post(key); };
    // Tier 2 reads the router first (building it), then sets up the call engine.
    plan.tier2.push_back([] {
        Vars::router();
        return Vars::voipCubit().handleVoipSetup();
    });
    plan.startPushTokenManager = [] {
        Detached::run(
            Vars::desktopPushTokenManager().init(pushTokenAccount(Vars::authCubit()), Vars::loggerRepository()),
            QStringLiteral("DesktopPushTokenManager.init"));
    };
    return plan;
}

QCoro::Task<void> bootstrapVelmora(BootstrapPlan plan) {
    LoggerRepository &logger = LoggerRepository::instance();
    QElapsedTimer clock;
    clock.start();
    auto logStep = [&](const QString &label) {
        logger.info(QStringLiteral("bootstrap: +%1ms %2").arg(clock.elapsed()).arg(label));
    };

    if (plan.varsInit) {
        co_await plan.varsInit();
    }
    logStep(QStringLiteral("Vars.init done"));

    const bool tier1Finished = co_await TimeCap::within(runTogether(plan.tier1), plan.tierCap);
    if (!tier1Finished) {
        logger.warning(QStringLiteral("bootstrap: Tier 1 timed out after 30s; continuing"));
    }
    ensureSomeStorage(logger, plan);
    if (plan.afterTier1) {
        try {
            plan.afterTier1();
        } catch (const std::exception &e) {
            logger.warning(QStringLiteral("bootstrap: app configuration unavailable: ") + QString::fromUtf8(e.what()));
        }
    }
    logStep(QStringLiteral("Tier 1 (storage + localNotif + waManager) done"));

    const bool tier2Finished = co_await TimeCap::within(runTogether(plan.tier2), plan.tierCap);
    if (!tier2Finished) {
        logger.warning(QStringLiteral("bootstrap: Tier 2 timed out after 30s; continuing"));
    }
    logStep(QStringLiteral("Tier 2 (voipSetup, FCM skipped) done"));

    if (plan.startPushTokenManager) {
        plan.startPushTokenManager();
    }
    logStep(QStringLiteral("bootstrap complete"));
}
