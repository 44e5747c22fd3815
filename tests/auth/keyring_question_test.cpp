// A keyring that asks the user a question (to create or unlock it) answers whenever the
// user does: start-up does not wait for it, and what it answers later is still used.

#include <gtest/gtest.h>

#include <QCoro/QCoroTimer>

#include "blocs/auth/auth_token_store.h"
#include "blocs/auth/secure_values.h"
#include "data/logger/logger_repository.h"
#include "event_loop.h"

using namespace std::chrono_literals;

namespace {

// A secure store whose calls wait until the test answers for the user: with the stored
// values, or declined.
class QuestioningSecureValues : public SecureValues {
public:
    QHash<QString, QString> values;

    QCoro::Task<std::optional<QString>> read(QString key) override {
        co_await waitForAnswer();
        co_return values.contains(key) ? std::optional<QString>(values.value(key)) : std::nullopt;
    }
    QCoro::Task<void> write(QString key, QString value) override {
        co_await waitForAnswer();
        values.insert(key, value);
    }
    QCoro::Task<void> remove(QString key) override {
        co_await waitForAnswer();
        values.remove(key);
    }

    void answer(bool accepted) {
        answered_ = true;
        accepted_ = accepted;
    }

private:
    QCoro::Task<void> waitForAnswer() {
        while (!answered_) {
            co_await QCoro::sleepFor(10ms);  // the question is open
        }
        if (!accepted_) {
            throw std::runtime_error("the user dismissed the keyring's question");
        }
    }

    bool answered_ = false;
    bool accepted_ = false;
};

class KeyringQuestionTest : public ::testing::Test {
protected:
    void SetUp() override {
        LoggerRepository::instance().setSink([this](const QString &line) { logLines.append(line); });
    }
    void TearDown() override { LoggerRepository::instance().resetSink(); }

    QuestioningSecureValues keyring;
    AuthTokenStore store{keyring, LoggerRepository::instance()};
    QStringList logLines;
};

TEST_F(KeyringQuestionTest, StartUpGoesOnAndTheSessionIsReadWhenTheKeyringAnswers) {
    keyring.values.insert(AuthTokenStore::kKey, QStringLiteral(R"({"accessToken":"a-1","refreshToken":"r-1"})"));
    store.setStartupWait(200ms);
    testing_support::await(store.load());  // returns though the keyring has not answered
    EXPECT_FALSE(store.hasLoaded());
    EXPECT_TRUE(logLines.join('\n').contains(QStringLiteral("has not answered within 200 ms")));

    keyring.answer(true);
    ASSERT_TRUE(testing_support::waitUntil([&] { return store.hasLoaded(); }));
    EXPECT_EQ(store.loaded()->accessToken, QStringLiteral("a-1"));
    EXPECT_EQ(store.loaded()->refreshToken, QStringLiteral("r-1"));
}

TEST_F(KeyringQuestionTest, ASessionStartedMeanwhileIsWrittenWhenTheKeyringAnswers) {
    store.setStartupWait(100ms);
    testing_support::await(store.load());
    store.save({QStringLiteral("a-2"), QStringLiteral("r-2")});
    testing_support::spin(100ms);
    EXPECT_FALSE(keyring.values.contains(AuthTokenStore::kKey));

    keyring.answer(true);
    testing_support::await(store.idle());
    EXPECT_TRUE(keyring.values.value(AuthTokenStore::kKey).contains(QStringLiteral("a-2")));
    ASSERT_TRUE(testing_support::waitUntil([&] { return store.hasLoaded(); }));  // the start-up read ends too
}

TEST_F(KeyringQuestionTest, ADeclinedQuestionLeavesNothingLoadedAndIsLogged) {
    store.setStartupWait(100ms);
    testing_support::await(store.load());
    keyring.answer(false);
    testing_support::spin(50ms);
    EXPECT_FALSE(store.hasLoaded());
    EXPECT_TRUE(logLines.join('\n').contains(QStringLiteral("could not read the session tokens")));
}

}  // namespace
