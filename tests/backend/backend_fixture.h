#pragma once

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QStringList>

#include <functional>
#include <memory>
#include <stdexcept>

#include "data/api/auth_repository.h"
#include "data/api/dio_client.h"
#include "data/logger/logger_repository.h"
#include "event_loop.h"
#include "fake_backend.h"
#include "qt_printers.h"

// The signed-in session as the token hooks see it (the authentication state's stand-in).
struct TokenVault {
    QString accessToken;
    QString refreshToken;
    int rotations = 0;
    bool failStoring = false;  // the rotation hook throws instead of storing
};

// A started fake backend, a client pointed at it with its own time-out and connectivity
// probe, and the token hooks wired to a vault. The hooks are the client's own.
class BackendTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(backend.start());
        clientId = backend.addClient(QStringLiteral("Ada Client"), QStringLiteral("ada@example.test"),
                                     QStringLiteral("s3cret-pass"));
        client = std::make_unique<DioClient>(
            DioClientOptions{std::chrono::seconds(20), ConnectivityService::fromFunction([this] { return online; })});
        client->hooks().defaultBaseUrlProvider = [this] { return backend.baseUrl(); };
        client->hooks().accessTokenProvider = [this]() -> std::optional<QString> { return vault.accessToken; };
        client->hooks().refreshTokenProvider = [this]() -> std::optional<QString> { return vault.refreshToken; };
        client->hooks().onTokensRotated = [this](QString access, QString refresh) -> QCoro::Task<void> {
            ++vault.rotations;
            if (vault.failStoring) {
                throw std::runtime_error("secure store unavailable");
            }
            vault.accessToken = access;
            vault.refreshToken = refresh;
            co_return;
        };
        repository = std::make_unique<AuthRepository>(*client, LoggerRepository::instance());
        LoggerRepository::instance().setSink([this](const QString &line) { logLines << line; });
    }

    void TearDown() override {
        LoggerRepository::instance().resetSink();
        repository.reset();
        client.reset();
    }

    void signIn() {
        const FakeTokens tokens = backend.issueTokens(clientId);
        vault.accessToken = tokens.accessToken;
        vault.refreshToken = tokens.refreshToken;
    }

    // Runs a task to its end and hands back what it threw (nullptr on success).
    template <typename T>
    std::exception_ptr failureOf(QCoro::Task<T> &&task) {
        try {
            testing_support::await(std::move(task));
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    }

    FakeBackend backend;
    qint64 clientId = 0;
    TokenVault vault;
    bool online = true;
    std::unique_ptr<DioClient> client;
    std::unique_ptr<AuthRepository> repository;
    QStringList logLines;
};
