/*
 * Tests start-up: bootstrapVelmora runs a BootstrapPlan of tiered coroutine steps, each tier cut
 * at the plan's cap, and the tests read the log lines it writes and the store it leaves behind.
 * They also cover Vars::init and the env file, DesktopBootstrapApp showing the root application
 * when bootstrap hangs or throws, and the loading screen's dot cycle. The fixture routes logger
 * and debug-print output into two lists, starts and ends each test with no persisted-state store,
 * and wakes hung steps at tear-down. Plan steps are factories the plan calls: never() waits on the
 * fixture's release signal, and quick() returns at once.
 */
#include <gtest/gtest.h>

#include <QCoro/QCoroTimer>
#include <QLabel>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "completion/signal_wait.h"
#include "core/hydrated_storage.h"
#include "core/time_cap.h"
#include "data/logger/logger_repository.h"
#include "data/storage/isar_hydrated_storage.h"
#include "engine/debug_print.h"
#include "event_loop.h"
#include "globals/vars.h"
#include "main/bootstrap.h"
#include "main/desktop_bootstrap_app.h"
#include "ui/loading/desktop_loading_screen.h"
#include "utils/assets.h"
#include "utils/dot_env.h"

using namespace std::chrono_literals;
using testing_support::await;
using testing_support::waitUntil;

namespace {

// A step that hangs until the test ends: the fixture lets it go at tear-down, so no coroutine
// is left suspended (and reported as leaked) when the process exits.
TimeCap::Settled *hangRelease = nullptr;

// Waits on the object hangRelease points at, so it relies on SetUp having set that pointer before
// any plan calls it.
QCoro::Task<void> never() {
    co_await nextSignal(hangRelease, &TimeCap::Settled::settled);
}

QCoro::Task<void> quick() {
    co_return;
}

class BootstrapTest : public ::testing::Test {
protected:
    // Clearing the store here matters: tests that expect the settings-not-kept notice need
    // bootstrap to find no store already in place.
    void SetUp() override {
        LoggerRepository::instance().setSink([this](const QString &line) { logLines.append(line); });
        DebugPrint::setSink([this](const QString &line) { debugLines.append(line); });
        HydratedStorage::setInstance(nullptr);
        hangRelease = &release;
    }
    // Emitting first and then spinning lets the resumed steps run to their end while the sinks
    // still feed this fixture's lists and release is still alive.
    void TearDown() override {
        Q_EMIT release.settled();  // the hung steps end, and whatever waited on them
        testing_support::spin(50ms);
        hangRelease = nullptr;
        LoggerRepository::instance().resetSink();
        DebugPrint::setSink({});
        HydratedStorage::setInstance(nullptr);
        Assets::setRoot(QString());
        DotEnv::instance().reset();
    }

    // Reads the number between "bootstrap: +" (12 characters) and the next "ms ", e.g. "bootstrap:
    // +305ms Tier 1 ..." gives 305.
    static qint64 elapsedIn(const QString &line) {
        const qsizetype plus = line.indexOf(QStringLiteral("bootstrap: +"));
        const qsizetype ms = line.indexOf(QStringLiteral("ms "), plus);
        return line.mid(plus + 12, ms - plus - 12).toLongLong();
    }

    QStringList logLines;
    QStringList debugLines;
    TimeCap::Settled release;
};

// Tier 1 holds a step that never ends, so the tier is cut at the 300ms cap; the Tier 1 line's
// elapsed time therefore includes that wait, and no step opened a store, so the warning appears
// and a fallback store is still installed.
TEST_F(BootstrapTest, HungTierIsCutAtItsCapAndTheNextLineCountsTheWait) {
    BootstrapPlan plan;
    plan.varsInit = quick;
    plan.tier1 = {quick, never};
    plan.tier2 = {quick};
    plan.tierCap = 300ms;
    await(bootstrapVelmora(plan));

    QStringList texts;
    // Drops everything up to the first ": ", only so a failing size check prints readable text.
    for (const QString &line : logLines) texts.append(line.section(QStringLiteral(": "), 1));
    ASSERT_EQ(logLines.size(), 6) << texts.join('\n').toStdString();
    EXPECT_TRUE(logLines[0].contains(QStringLiteral("ms Vars.init done")));
    EXPECT_TRUE(logLines[1].contains(QStringLiteral("WARNING: bootstrap: Tier 1 timed out after 30s; continuing")));
    EXPECT_TRUE(logLines[2].contains(QStringLiteral("WARNING: bootstrap: persisted-state store unavailable")));
    EXPECT_TRUE(logLines[3].contains(QStringLiteral("ms Tier 1 (storage + localNotif + waManager) done")));
    EXPECT_GE(elapsedIn(logLines[3]), 300);
    EXPECT_TRUE(logLines[4].contains(QStringLiteral("ms Tier 2 (voipSetup, FCM skipped) done")));
    EXPECT_TRUE(logLines[5].contains(QStringLiteral("ms bootstrap complete")));
    // Later reads of persisted state holders still work.
    EXPECT_NE(HydratedStorage::instance(), nullptr);
}

// The later tiers: what a failed step must not skip.
struct LaterSteps {
    QStringList ran;
    QStringList notices;
    // Overwrites tier2 and the two hooks, so it must run after the test fills tier1; ran records
    // order, tier 2 before push tokens.
    void addTo(BootstrapPlan &plan) {
        plan.tier2 = {[this]() -> QCoro::Task<void> {
            ran.append(QStringLiteral("tier 2"));
            co_return;
        }};
        plan.startPushTokenManager = [this] { ran.append(QStringLiteral("push tokens")); };
        plan.notice = [this](const QString &key) { notices.append(key); };
    }
};

// The first step throws after 1ms while its sibling needs 20ms; siblingFinished shows the tier
// still waits for the sibling, and later tiers still run.
TEST_F(BootstrapTest, AFailedStepIsLoggedAndSkipsNothingElse) {
    BootstrapPlan plan;
    bool siblingFinished = false;
    plan.tier1 = {[]() -> QCoro::Task<void> {
                      co_await QCoro::sleepFor(1ms);
                      throw std::runtime_error("disk");
                  },
                  [&]() -> QCoro::Task<void> {
                      co_await QCoro::sleepFor(20ms);
                      siblingFinished = true;
                  }};
    LaterSteps later;
    later.addTo(plan);
    await(bootstrapVelmora(plan));
    EXPECT_TRUE(siblingFinished);
    EXPECT_EQ(later.ran, (QStringList{QStringLiteral("tier 2"), QStringLiteral("push tokens")}));
    EXPECT_NE(HydratedStorage::instance(), nullptr);
    EXPECT_FALSE(logLines.filter(QStringLiteral("a start-up step failed (disk); continuing")).isEmpty());
}

// Pointing XDG_DATA_HOME at a temporary directory makes AppDataLocation resolve inside it; the
// guard puts the old value back even if an assertion returns early.
TEST_F(BootstrapTest, AStoreLockedByAnotherConnectionLeavesTheSessionInMemoryWithTheRestStarted) {
    QTemporaryDir temp;
    const QByteArray savedDataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(temp.path()));
    auto restore = qScopeGuard([&] { qputenv("XDG_DATA_HOME", savedDataHome); });
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QLatin1Char('/') +
                           QLatin1String(IsarHydratedStorage::kFolderName);
    // owner keeps the store open for the whole test, so initializeHydratedStorage cannot open it
    // within 300ms and the session falls back to InMemoryHydratedStorage.
    auto owner = IsarHydratedStorage::openWithRecovery(false, folder);  // holds the store throughout

    BootstrapPlan plan;
    plan.tier1 = {[] { return initializeHydratedStorage(false, 300ms); }};
    LaterSteps later;
    later.addTo(plan);
    await(bootstrapVelmora(plan));
    EXPECT_EQ(later.ran, (QStringList{QStringLiteral("tier 2"), QStringLiteral("push tokens")}));
    EXPECT_EQ(later.notices, QStringList{QStringLiteral("sessionNoticeSettingsNotKept")});
    ASSERT_NE(HydratedStorage::instance(), nullptr);
    EXPECT_NE(dynamic_cast<InMemoryHydratedStorage *>(HydratedStorage::instance()), nullptr);
}

// First run: quick opens nothing and SetUp left no store, so the notice is given once. Second run:
// the first run left a store installed, so nothing is said.
TEST_F(BootstrapTest, SessionWithoutItsStoreTellsTheUserSettingsAreNotKept) {
    QStringList notices;
    BootstrapPlan plan;
    plan.tier1 = {quick};  // the store did not open (locked, unreadable, ...)
    plan.notice = [&](const QString &key) { notices.append(key); };
    await(bootstrapVelmora(plan));
    EXPECT_EQ(notices, QStringList{QStringLiteral("sessionNoticeSettingsNotKept")});

    // With a store in place there is nothing to say.
    notices.clear();
    await(bootstrapVelmora(plan));
    EXPECT_TRUE(notices.isEmpty());
}

// The root holds no .env, so Vars::init writes exactly one debug line and goes on, and DotEnv
// stays uninitialised, which makes get throw.
TEST_F(BootstrapTest, MissingEnvFileDoesNotAbortStartUp) {
    QTemporaryDir empty;
    Assets::setRoot(empty.path());
    await(Vars::init());
    const QStringList envLines = debugLines.filter(QStringLiteral("Vars.init"));
    ASSERT_EQ(envLines.size(), 1);
    EXPECT_TRUE(envLines[0].startsWith(QStringLiteral("Vars.init: failed to load .env (continuing): ")));
    EXPECT_THROW(DotEnv::instance().get(QStringLiteral("API_URL")), DotEnv::NotInitializedError);
}

// The comment line is skipped and the surrounding quotes are stripped from the value; a successful
// load writes no Vars.init debug line.
TEST_F(BootstrapTest, EnvFileGivesTheBaseUrl) {
    QTemporaryDir dir;
    QFile env(dir.filePath(QStringLiteral(".env")));
    ASSERT_TRUE(env.open(QIODevice::WriteOnly));
    env.write("# comment\nAPI_URL=\"http://127.0.0.1:1/api/public\"\n");
    env.close();
    Assets::setRoot(dir.path());
    await(Vars::init());
    EXPECT_EQ(DotEnv::instance().get(QStringLiteral("API_URL")), QStringLiteral("http://127.0.0.1:1/api/public"));
    EXPECT_TRUE(debugLines.filter(QStringLiteral("Vars.init")).isEmpty());
}

// Bootstrap never ends, so the root label appears only because the 200ms cap runs out; the 5s wait
// leaves ample room for that.
TEST_F(BootstrapTest, HungBootstrapStillShowsTheRootApplicationAtTheCap) {
    DesktopBootstrapApp::Options options;
    options.bootstrap = never;
    options.bootstrapCap = 200ms;
    // Created with new and handed over through buildRootApp; the test compares the pointer rather
    // than deleting it.
    auto *root = new QLabel(QStringLiteral("root"));
    options.buildRootApp = [root] { return root; };
    DesktopBootstrapApp app(options);
    app.show();
    ASSERT_TRUE(waitUntil([&] { return app.rootApp() != nullptr; }, 5s));
    EXPECT_EQ(app.rootApp(), root);
    EXPECT_TRUE(debugLines.contains(QStringLiteral("[DesktopBootstrap] bootstrap timed out after 45s; showing app")));
}

// No buildRootApp is set, yet rootApp becomes non-null; the first debug line carries the
// exception's text.
TEST_F(BootstrapTest, FailedBootstrapIsReportedAndTheRootApplicationShown) {
    DesktopBootstrapApp::Options options;
    options.bootstrap = []() -> QCoro::Task<void> {
        co_await QCoro::sleepFor(1ms);
        throw std::runtime_error("no disk");
    };
    DesktopBootstrapApp app(options);
    ASSERT_TRUE(waitUntil([&] { return app.rootApp() != nullptr; }, 5s));
    ASSERT_FALSE(debugLines.isEmpty());
    EXPECT_EQ(debugLines[0], QStringLiteral("[DesktopBootstrap] bootstrap failed: no disk"));
}

// Each wait ends at the next dot change, so four waits see one to three dots and then none again;
// hiding stops the timer, and 600ms, longer than one 450ms step, shows the count frozen.
TEST(LoadingScreen, DotsCycleEvery450ms) {
    AnimatedGettingThereText text(QStringLiteral("Getting there"), Qt::black);
    text.show();
    QStringList seen{text.text()};
    for (int i = 0; i < 4; ++i) {
        const int before = text.dotCount();
        ASSERT_TRUE(waitUntil([&] { return text.dotCount() != before; }, 3s));
        seen.append(text.text());
    }
    EXPECT_EQ(seen,
              (QStringList{"Getting there", "Getting there.", "Getting there..", "Getting there...", "Getting there"}));
    text.hide();  // hidden: the timer stops
    const int frozen = text.dotCount();
    testing_support::spin(600ms);
    EXPECT_EQ(text.dotCount(), frozen);
}

}  // namespace
