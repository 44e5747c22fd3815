#include <gtest/gtest.h>

#include <QObject>
#include <QThread>

#include <functional>
#include <memory>
#include <optional>

#include "completion/signal_wait.h"
#include "event_loop.h"

using namespace std::chrono_literals;
using testing_support::drainEvents;
using testing_support::waitUntil;

namespace {

class Emitter : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void settled();
    void valued(int value, const QString &text);
};

// Waits twice in a row at the same place, so that a call meant for the first wait that
// reached the second would resume it.
struct TwoWaits {
    int resumed = 0;
    bool finished = false;
    std::optional<bool> firstCame;

    QCoro::Task<void> run(Emitter *emitter, std::chrono::milliseconds firstCap) {
        for (int i = 0; i < 2; ++i) {
            const bool came = co_await nextSignal(emitter, &Emitter::settled, i == 0 ? firstCap : 10s);
            if (i == 0) {
                firstCame = came;
            }
            ++resumed;
        }
        finished = true;
    }
};

struct LateEmissionCase {
    const char *name;
    std::chrono::milliseconds firstCap;
    std::function<void(Emitter &)> emitBeforeTheLoopRuns;
};

class ALateEmission : public ::testing::TestWithParam<LateEmissionCase> {};

TEST_P(ALateEmission, NeverReachesTheWaitThatFollows) {
    Emitter emitter;
    TwoWaits waits;
    auto task = waits.run(&emitter, GetParam().firstCap);
    GetParam().emitBeforeTheLoopRuns(emitter);
    ASSERT_TRUE(waitUntil([&] { return waits.resumed >= 1; }, 5s));
    ASSERT_TRUE(drainEvents());
    EXPECT_EQ(waits.resumed, 1) << "the second wait began after every emission so far";
    Q_EMIT emitter.settled();
    EXPECT_TRUE(waitUntil([&] { return waits.finished; }, 5s));
    EXPECT_EQ(waits.resumed, 2);
}

INSTANTIATE_TEST_SUITE_P(SignalWait, ALateEmission,
                         ::testing::Values(LateEmissionCase{"TwoEmissionsInOneTurn", 10s,
                                                            [](Emitter &e) {
                                                                Q_EMIT e.settled();
                                                                Q_EMIT e.settled();
                                                            }},
                                           // The cap is due when the emission is posted: whichever the loop
                                           // delivers first ends the wait, and the other must go nowhere.
                                           LateEmissionCase{"AnEmissionBesideTheCapStriking", 5ms,
                                                            [](Emitter &e) {
                                                                QThread::msleep(20);
                                                                Q_EMIT e.settled();
                                                            }}),
                         [](const auto &param) { return std::string(param.param.name); });

TEST(SignalWait, ResumesFromTheEventLoopWithTheArguments) {
    Emitter emitter;
    std::optional<std::tuple<int, QString>> got;
    bool resumed = false;
    auto wait = [](Emitter *e, std::optional<std::tuple<int, QString>> *out, bool *done) -> QCoro::Task<void> {
        *out = co_await nextSignal(e, &Emitter::valued);
        *done = true;
    };
    auto task = wait(&emitter, &got, &resumed);
    Q_EMIT emitter.valued(7, QStringLiteral("seven"));
    EXPECT_FALSE(resumed) << "resumed inside the emitter";
    ASSERT_TRUE(waitUntil([&] { return resumed; }, 5s));
    EXPECT_EQ(got, std::make_tuple(7, QStringLiteral("seven")));
}

TEST(SignalWait, TheCapEndsTheWaitEmpty) {
    Emitter emitter;
    const auto capped = [](Emitter *e) -> QCoro::Task<std::optional<std::tuple<int, QString>>> {
        co_return co_await nextSignal(e, &Emitter::valued, 10ms);
    };
    EXPECT_EQ(testing_support::await(capped(&emitter)), std::nullopt);
    const auto bare = [](Emitter *e) -> QCoro::Task<bool> {
        co_return co_await nextSignal(e, &Emitter::settled, 10ms);
    };
    EXPECT_FALSE(testing_support::await(bare(&emitter)));
}

TEST(SignalWait, AnObjectGoneBeforeTheWaitEndsItAtOnce) {
    QPointer<Emitter> gone;
    {
        Emitter emitter;
        gone = &emitter;
    }
    const auto wait = [](Emitter *e) -> QCoro::Task<std::optional<std::tuple<int, QString>>> {
        co_return co_await nextSignal(e, &Emitter::valued);
    };
    EXPECT_EQ(testing_support::await(wait(gone.data()), 1s), std::nullopt);
}

}  // namespace

#include "signal_wait_test.moc"
