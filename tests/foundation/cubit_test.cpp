#include <gtest/gtest.h>

#include <QJsonObject>

#include "core/hydrated_cubit.h"

namespace {

struct Counter {
    int value = 0;
    bool operator==(const Counter &) const = default;
};

class CounterCubit : public HydratedCubit<Counter> {
public:
    CounterCubit() : HydratedCubit<Counter>(QStringLiteral("CounterCubit"), Counter{}) { hydrate(); }

    std::optional<Counter> fromJson(const QJsonObject &json) const override {
        const QJsonValue v = json.value(QStringLiteral("value"));
        if (!v.isDouble()) return std::nullopt;
        return Counter{v.toInt()};
    }
    QJsonObject toJson(const Counter &state) const override { return {{QStringLiteral("value"), state.value}}; }

    QList<std::pair<int, int>> changes;

protected:
    void onChange(const Counter &current, const Counter &next) override {
        changes.append({current.value, next.value});
        HydratedCubit<Counter>::onChange(current, next);
    }
};

class CubitTest : public ::testing::Test {
protected:
    void SetUp() override {
        storage = std::make_shared<InMemoryHydratedStorage>();
        HydratedStorage::setInstance(storage);
    }
    void TearDown() override { HydratedStorage::setInstance(nullptr); }
    std::shared_ptr<InMemoryHydratedStorage> storage;
};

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

TEST_F(CubitTest, StateSurvivesARebuild) {
    {
        CounterCubit cubit;
        cubit.emit(Counter{5});
    }
    CounterCubit again;
    EXPECT_EQ(again.state().value, 5);
}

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

}  // namespace
