/*
 * Tests the connectivity watch against a fake source whose current list and change signal the test
 * sets by hand. The watch reports transport changes, info lines and error lines through three
 * callbacks that the fixture collects into lists. Changes pass through a debounce, so each check
 * first waits out kDebounceMs plus a margin. The first result only sets a baseline, and a list
 * holding the same names in another order counts as no change.
 */
#include <gtest/gtest.h>

#include <QJsonObject>

#include "blocs/call/call_cubit.h"
#include "blocs/voip/connectivity_source.h"
#include "blocs/voip/connectivity_watch.h"
#include "blocs/voip/voip_cubit.h"
#include "data/api/api_exceptions.h"
#include "data/api/auth_repository.h"
#include "data/api/dio_client.h"
#include "data/logger/logger_repository.h"
#include "event_loop.h"

using namespace std::chrono_literals;
using testing_support::await;
using testing_support::spin;
using testing_support::waitUntil;

namespace {

// current() stands for the platform query. When unavailable is set it throws inside the coroutine,
// so the error reaches whoever awaits the task. change() sets the answer and emits it as a live
// update.
class FakeConnectivity final : public ConnectivitySource {
public:
    QCoro::Task<QStringList> current() override {
        if (unavailable) {
            throw ConnectivityUnavailable("no backend");
        }
        co_return now;
    }
    void change(const QStringList &results) {
        now = results;
        Q_EMIT changed(results);
    }
    QStringList now{QStringLiteral("wifi")};
    bool unavailable = false;
};

// watch is declared last, so source and the three lists already exist when its constructor
// receives them.
class ConnectivityWatchTest : public ::testing::Test {
protected:
    ConnectivityWatchTest()
        : watch(
              source, [this](bool transport) { changes.append(transport); },
              [this](const QString &line) { info.append(line); },
              [this](const QString &line) { errors.append(line); }) {}

    // Waits for the debounce to settle.
    static void settle() { spin(std::chrono::milliseconds(ConnectivityWatch::kDebounceMs + 300)); }

    std::shared_ptr<FakeConnectivity> source = std::make_shared<FakeConnectivity>();
    QList<bool> changes;
    QStringList info;
    QStringList errors;
    ConnectivityWatch watch;
};

}  // namespace

// The sequence wifi, wifi, wifi+ethernet, ethernet+wifi, none yields exactly two reports: true at
// the first real change and false at "none".
TEST_F(ConnectivityWatchTest, FirstResultIsOnlyTheBaselineAndEqualSetsChangeNothing) {
    await(watch.start());
    settle();
    EXPECT_TRUE(info.contains("Initial connectivity state recorded, skipping spurious reconnect"));
    EXPECT_TRUE(changes.isEmpty());

    source->change({"wifi"});
    settle();
    EXPECT_TRUE(info.contains("Connectivity unchanged, skipping reconnect"));

    source->change({"wifi", "ethernet"});
    settle();
    source->change({"ethernet", "wifi"});  // the same set in another order
    settle();
    source->change({"none"});
    settle();
    EXPECT_EQ(changes, (QList<bool>{true, false}));
    EXPECT_EQ(watch.lastResults(), QStringList{"none"});
}

// "none" then "mobile" inside one debounce window reports only the last one. A change still
// pending when stop() is called is dropped, and after stop() further changes are ignored.
TEST_F(ConnectivityWatchTest, QuickChangesSettleIntoTheLastOneAndStopDropsThePending) {
    await(watch.start());
    settle();
    source->change({"none"});
    source->change({"mobile"});
    settle();
    EXPECT_EQ(changes, QList<bool>{true});
    EXPECT_EQ(watch.lastResults(), QStringList{"mobile"});

    source->change({"none"});
    watch.stop();
    settle();
    EXPECT_EQ(changes, QList<bool>{true});
    source->change({"wifi"});
    settle();
    EXPECT_EQ(changes, QList<bool>{true});
    EXPECT_FALSE(watch.isWatching());
}

// The query's exception text is appended to the fixed error prefix, and the watch does not start
// watching.
TEST_F(ConnectivityWatchTest, APlatformThatCannotTellIsLoggedAndNotWatched) {
    source->unavailable = true;
    await(watch.start());
    EXPECT_EQ(errors, QStringList{"Couldn't check connectivity status: no backend"});
    EXPECT_FALSE(watch.isWatching());
}
