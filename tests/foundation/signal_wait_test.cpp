/*
 * Tests nextSignal, which suspends a QCoro task until a sender emits a signal, an optional cap
 * strikes, or the sender is destroyed. The wait resumes from the event loop, never inside the emit
 * call, and on the awaiting thread even when the sender lives in another. A signal without
 * arguments yields a bool; one with arguments yields an optional tuple of them, empty when the cap
 * or the sender's end comes first. The parametrised suites check that an emission or cap meant for
 * one wait never resumes the wait that follows, and what a wait gives back when its sender is
 * deleted.
 */
#include <gtest/gtest.h>

#include <QObject>
#include <QThread>

#include <functional>
#include <memory>
#include <optional>

#include "completion/signal_wait.h"
#include "engine/handed_over.h"
#include "event_loop.h"

using namespace std::chrono_literals;
using testing_support::drainEvents;
using testing_support::waitUntil;

namespace {

// settled has no arguments, so its wait gives a bool. valued carries two, so its wait gives an
// optional tuple<int, QString>. Q_OBJECT needs the moc include at the end of the file.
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

    // The second wait starts only after the first resumes. Its 10 s cap outlasts the test's waits,
    // so only a real emission ends it.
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
    // Runs right after the task has started its first wait, before the event loop has had a turn.
    std::function<void(Emitter &)> emitBeforeTheLoopRuns;
};

class ALateEmission : public ::testing::TestWithParam<LateEmissionCase> {};

TEST_P(ALateEmission, NeverReachesTheWaitThatFollows) {
    Emitter emitter;
    TwoWaits waits;
    auto task = waits.run(&emitter, GetParam().firstCap);
    GetParam().emitBeforeTheLoopRuns(emitter);
    // The first resume must come through the loop. Draining afterwards delivers anything still
    // queued. If a leftover emission or cap reached the second wait, resumed would be 2.
    ASSERT_TRUE(waitUntil([&] { return waits.resumed >= 1; }, 5s));
    ASSERT_TRUE(drainEvents());
    EXPECT_EQ(waits.resumed, 1) << "the second wait began after every emission so far";
    // An emission made after the drain must still reach the second wait.
    Q_EMIT emitter.settled();
    EXPECT_TRUE(waitUntil([&] { return waits.finished; }, 5s));
    EXPECT_EQ(waits.resumed, 2);
}

INSTANTIATE_TEST_SUITE_P(SignalWait, ALateEmission,
                         ::testing::Values(LateEmissionCase{"TwoEmissionsInOneTurn", 10s,
                                                            [](Emitter &e) {
                                                                // Both emissions are queued in the same turn. The
                                                                // first resumes the first wait. The second was
                                                                // posted before the second wait began, so it must be
                                                                // dropped.
                                                                Q_EMIT e.settled();
                                                                Q_EMIT e.settled();
                                                            }},
                                           // The cap is due when the emission is posted: whichever the loop
                                           // delivers first ends the wait, and the other must go nowhere.
                                           LateEmissionCase{"AnEmissionBesideTheCapStriking", 5ms,
                                                            [](Emitter &e) {
                                                                // Sleeping 20 ms past the 5 ms cap makes the cap's
                                                                // timer due by the time the emission is posted, so
                                                                // both are pending in the same turn.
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
    // Nothing has run the loop yet, so the task must not have resumed inside emit.
    EXPECT_FALSE(resumed) << "resumed inside the emitter";
    ASSERT_TRUE(waitUntil([&] { return resumed; }, 5s));
    EXPECT_EQ(got, std::make_tuple(7, QStringLiteral("seven")));
}

TEST(SignalWait, TheCapEndsTheWaitEmpty) {
    Emitter emitter;
    const auto capped = [](Emitter *e) -> QCoro::Task<std::optional<std::tuple<int, QString>>> {
        // With no emission, the 10 ms cap strikes: the valued wait gives nullopt and the settled
        // wait gives false.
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
        // The QPointer is nulled when the emitter is destroyed, so the wait below is handed a null
        // sender and must end empty within the 1 s limit.
        Emitter emitter;
        gone = &emitter;
    }
    const auto wait = [](Emitter *e) -> QCoro::Task<std::optional<std::tuple<int, QString>>> {
        co_return co_await nextSignal(e, &Emitter::valued);
    };
    EXPECT_EQ(testing_support::await(wait(gone.data()), 1s), std::nullopt);
}

// How a wait ends when its sender goes: `before` runs after the wait began and before the
// loop runs, `expected` is what the wait gives back.
struct SenderGoneCase {
    const char *name;
    std::optional<std::chrono::milliseconds> cap;
    bool emitFirst;
    bool expected;
};

class ASenderGoing : public ::testing::TestWithParam<SenderGoneCase> {};

TEST_P(ASenderGoing, EndsTheWaitAndSaysWhetherTheSignalCame) {
    // Both waits share one sender, which is deleted right after any emissions, before the loop
    // runs.
    const SenderGoneCase &c = GetParam();
    auto *emitter = new Emitter;
    std::optional<bool> bare;
    std::optional<std::optional<std::tuple<int, QString>>> valued;
    auto waitBare = [](Emitter *e, std::optional<std::chrono::milliseconds> cap,
                       std::optional<bool> *out) -> QCoro::Task<void> {
        if (cap) {
            *out = co_await nextSignal(e, &Emitter::settled, *cap);
        } else {
            *out = co_await nextSignal(e, &Emitter::settled);
        }
    };
    auto waitValued = [](Emitter *e, std::optional<std::chrono::milliseconds> cap,
                         std::optional<std::optional<std::tuple<int, QString>>> *out) -> QCoro::Task<void> {
        if (cap) {
            *out = co_await nextSignal(e, &Emitter::valued, *cap);
        } else {
            *out = co_await nextSignal(e, &Emitter::valued);
        }
    };
    auto a = waitBare(emitter, c.cap, &bare);
    auto b = waitValued(emitter, c.cap, &valued);
    if (c.emitFirst) {
        Q_EMIT emitter->settled();
        Q_EMIT emitter->valued(3, QStringLiteral("three"));
    }
    // If the signal was emitted in the same turn, the wait reports that it came. Otherwise
    // deletion ends the wait empty instead of leaving it waiting for a cap.
    delete emitter;
    ASSERT_TRUE(waitUntil([&] { return bare.has_value() && valued.has_value(); }, 5s)) << "the wait never ended";
    EXPECT_EQ(*bare, c.expected);
    EXPECT_EQ(valued->has_value(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(SignalWait, ASenderGoing,
                         ::testing::Values(SenderGoneCase{"DuringTheWait", std::nullopt, false, false},
                                           SenderGoneCase{"DuringACappedWait", 30s, false, false},
                                           SenderGoneCase{"InTheTurnOfAnEmission", std::nullopt, true, true},
                                           SenderGoneCase{"InTheTurnOfAnEmissionCapped", 30s, true, true}),
                         [](const auto &param) { return std::string(param.param.name); });

TEST(SignalWait, ACapOfZeroOrLessIsDueAtOnce) {
    Emitter emitter;
    // A zero cap and a negative cap both strike on the loop's next turn. Each pass starts a fresh
    // wait, which gives false.
    for (const std::chrono::milliseconds cap : {0ms, -5ms}) {
        std::optional<bool> came;
        auto wait = [](Emitter *e, std::chrono::milliseconds due, std::optional<bool> *out) -> QCoro::Task<void> {
            *out = co_await nextSignal(e, &Emitter::settled, due);
        };
        auto task = wait(&emitter, cap, &came);
        EXPECT_TRUE(waitUntil([&] { return came.has_value(); }, 1s)) << cap.count() << " ms never struck";
        EXPECT_EQ(came, std::optional<bool>(false));
    }
}

TEST(SignalWait, ASenderInAnotherThreadResumesTheWaitOnItsOwnThread) {
    QThread other;
    other.start();
    auto *emitter = new Emitter;
    // The emitter lives in the other thread, so its signal fires there.
    emitter->moveToThread(&other);
    QThread *resumedOn = nullptr;
    std::optional<std::tuple<int, QString>> got;
    auto wait = [](Emitter *e, QThread **where, std::optional<std::tuple<int, QString>> *out) -> QCoro::Task<void> {
        *out = co_await nextSignal(e, &Emitter::valued);
        *where = QThread::currentThread();
    };
    auto task = wait(emitter, &resumedOn, &got);
    // invokeMethod with a functor queues the call to the emitter's thread, so the emission happens
    // in the other thread's loop.
    QMetaObject::invokeMethod(emitter,
                              engine::HandedOver([emitter] { Q_EMIT emitter->valued(9, QStringLiteral("nine")); }));
    ASSERT_TRUE(waitUntil([&] { return resumedOn != nullptr; }, 5s));
    EXPECT_EQ(resumedOn, QThread::currentThread());
    EXPECT_EQ(got, std::make_tuple(9, QStringLiteral("nine")));

    // Its end in its own thread ends a wait here, here.
    resumedOn = nullptr;
    got.reset();
    auto second = wait(emitter, &resumedOn, &got);
    // The deletion also happens in the other thread. It must still end this thread's wait on this
    // thread, empty.
    QMetaObject::invokeMethod(emitter, engine::HandedOver([emitter] { delete emitter; }));
    ASSERT_TRUE(waitUntil([&] { return resumedOn != nullptr; }, 5s));
    EXPECT_EQ(resumedOn, QThread::currentThread());
    EXPECT_EQ(got, std::nullopt);
    // The thread is stopped and joined before the QThread object is destroyed at the end of scope.
    other.quit();
    other.wait();
}

}  // namespace

#include "signal_wait_test.moc"
