/*
 * Tests HydratedCubit, a state holder that reads its starting state from the installed
 * HydratedStorage when hydrate runs and writes each new state back at the end of the event-loop
 * turn. CounterCubit stores a Counter as {"value": n} and records every change it sees.
 * CountingStorage wraps an in-memory store and records only the writes that reach the store
 * itself, so tests can tell a queued write from a delivered one. The fixture installs a fresh
 * in-memory store for each test and removes it afterwards.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonObject>

#include "core/hydrated_cubit.h"
#include "data/logger/logger_repository.h"

namespace {

struct Counter {
    int value = 0;
    bool operator==(const Counter &) const = default;
};

class CounterCubit : public HydratedCubit<Counter> {
public:
    // hydrate runs once the base is built, so a stored state replaces the Counter{} default.
    CounterCubit() : HydratedCubit<Counter>(QStringLiteral("CounterCubit"), Counter{}) { hydrate(); }

    // A value that is not a number gives nullopt; the test of bad stored values shows this yields
    // the default state and one log line.
    std::optional<Counter> fromJson(const QJsonObject &json) const override {
        const QJsonValue v = json.value(QStringLiteral("value"));
        if (!v.isDouble())
            return std::nullopt;
        return Counter{v.toInt()};
    }
    QJsonObject toJson(const Counter &state) const override { return {{QStringLiteral("value"), state.value}}; }

    QList<std::pair<int, int>> changes;

protected:
    // Records the pair before forwarding, so the base hook still runs for every change.
    void onChange(const Counter &current, const Counter &next) override {
        changes.append({current.value, next.value});
        HydratedCubit<Counter>::onChange(current, next);
    }
};

// Counts what reaches the store itself, below the end-of-turn queue.
class CountingStorage final : public HydratedStorage {
public:
    // Flushing in the destructor body delivers pending writes while inner_ still exists.
    ~CountingStorage() override { flushPendingWrites(); }
    QList<QJsonValue> written;

protected:
    QJsonValue readStored(const QString &key) const override { return inner_.read(key); }
    // Records the value, then returns inner_'s write task so callers wait on the real store.
    QCoro::Task<void> writeStored(const QString &key, const QJsonValue &value) override {
        written.append(value);
        return inner_.write(key, value);
    }
    QCoro::Task<void> removeStored(const QString &key) override { return inner_.remove(key); }
    QCoro::Task<void> clearStored() override { return inner_.clear(); }

private:
    InMemoryHydratedStorage inner_;
};

QJsonValue counter(int value) {
    return QJsonObject{{QStringLiteral("value"), value}};
}

class CubitTest : public ::testing::Test {
protected:
    void SetUp() override {
        storage = std::make_shared<InMemoryHydratedStorage>();
        HydratedStorage::setInstance(storage);
    }
    void TearDown() override { HydratedStorage::setInstance(nullptr); }
    std::shared_ptr<InMemoryHydratedStorage> storage;
};

// Counter{0} equals the starting state and the second Counter{1} equals the current one, so
// neither notifies; after close Counter{3} is ignored, leaving two notifications.
TEST_F(CubitTest, EqualStateAndClosedHolderEmitNothing) {
    CounterCubit cubit;
    int notified = 0;
    QObject::connect(&cubit, &CubitBase::stateChanged, [&] { ++notified; });
    cubit.emit(Counter{0});
    cubit.emit(Counter{1});
    cubit.emit(Counter{1});
    cubit.emit(Counter{2});
    cubit.close();
    cubit.emit(Counter{3});
    EXPECT_EQ(notified, 2);
    EXPECT_EQ(cubit.state().value, 2);
    EXPECT_EQ(cubit.changes, (QList<std::pair<int, int>>{{0, 1}, {1, 2}}));
}

// The first holder's write reaches the shared in-memory store, so a new holder of the same key
// starts at 5.
TEST_F(CubitTest, StateSurvivesARebuild) {
    {
        CounterCubit cubit;
        cubit.emit(Counter{5});
    }
    CounterCubit again;
    EXPECT_EQ(again.state().value, 5);
}

// Both a plain string and an object whose value is text fall back to 0, and each is logged once,
// hence two lines.
TEST_F(CubitTest, StoredValueThatDoesNotFitGivesDefaults) {
    QStringList lines;
    LoggerRepository::instance().setSink([&](const QString &line) { lines.append(line); });
    for (const QJsonValue &bad : {QJsonValue(QStringLiteral("text")), QJsonValue(QJsonObject{{"value", "x"}})}) {
        QCoro::waitFor(storage->write(QStringLiteral("CounterCubit"), bad));
        CounterCubit cubit;
        EXPECT_EQ(cubit.state().value, 0);
    }
    LoggerRepository::instance().resetSink();
    EXPECT_EQ(lines.size(), 2);
}

// Four states in one turn leave written empty until processEvents, then deliver one write with the
// last state, while read already returns 4 from the queue.
TEST(HydratedCubitWrites, ABurstOfStatesReachesTheStoreOnceWithTheLastState) {
    auto storage = std::make_shared<CountingStorage>();
    HydratedStorage::setInstance(storage);
    CounterCubit cubit;
    for (int i = 1; i <= 4; ++i) {
        cubit.emit(Counter{i});
    }
    EXPECT_TRUE(storage->written.isEmpty());
    EXPECT_EQ(storage->read(QStringLiteral("CounterCubit")), counter(4));  // readers see it at once
    QCoreApplication::processEvents();
    EXPECT_EQ(storage->written, QList<QJsonValue>{counter(4)});
    EXPECT_EQ(cubit.changes.size(), 4);  // every change still runs the holder's hook
    HydratedStorage::setInstance(nullptr);
}

// Nothing queued is lost when the turn never comes: the holder closes, or the store
// is closed or replaced first.
TEST(HydratedCubitWrites, APendingWriteIsFlushedWhenTheHolderOrTheStoreCloses) {
    // Closing the holder delivers its queued write at once, without waiting for the turn.
    auto storage = std::make_shared<CountingStorage>();
    HydratedStorage::setInstance(storage);
    CounterCubit closing;
    closing.emit(Counter{7});
    closing.close();
    EXPECT_EQ(storage->written, QList<QJsonValue>{counter(7)});

    CounterCubit open;
    open.emit(Counter{8});
    // Replacing the store flushes the open holder's queued 8 into the old store before it is
    // dropped.
    HydratedStorage::setInstance(nullptr);
    EXPECT_EQ(storage->written, (QList<QJsonValue>{counter(7), counter(8)}));
    QCoreApplication::processEvents();
    EXPECT_EQ(storage->written.size(), 2);  // the queued turn finds nothing left
}

// A remove or clear drops the write queued before it, so processEvents delivers nothing and the
// key stays undefined.
TEST(HydratedCubitWrites, ARemoveOrClearInTheSameTurnIsNotUndoneByTheQueuedWrite) {
    auto storage = std::make_shared<CountingStorage>();
    HydratedStorage::setInstance(storage);
    CounterCubit cubit;
    cubit.emit(Counter{1});
    QCoro::waitFor(storage->remove(QStringLiteral("CounterCubit")));
    EXPECT_TRUE(storage->read(QStringLiteral("CounterCubit")).isUndefined());
    cubit.emit(Counter{2});
    QCoro::waitFor(storage->clear());
    QCoreApplication::processEvents();
    EXPECT_TRUE(storage->read(QStringLiteral("CounterCubit")).isUndefined());
    EXPECT_TRUE(storage->written.isEmpty());
    HydratedStorage::setInstance(nullptr);
}

}  // namespace
