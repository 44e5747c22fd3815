// The keyring's own question, asked by the real prompter on a private X server. Without a
// keyring, storing a secret asks the user to create one; once the user cancelled that, the
// program asks no more in this run and stores nothing, instead of asking for every item.

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QThread>

#include <atomic>
#include <thread>
#include <vector>

#include "event_loop.h"
#include "secret_service_keychain.h"
#include "xvfb_server.h"

using namespace std::chrono_literals;

namespace {

QString run(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

bool hasOwner(const QString &name) {
    const QDBusReply<bool> owned = QDBusConnection::sessionBus().interface()->isServiceRegistered(name);
    return owned.isValid() && owned.value();
}

class KeyringPromptTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("VELMORA_TEST_KEYRING_PASSWORD"))
            << "run through scripts/with-secret-service";
        ASSERT_TRUE(xvfb_.start(1024, 768));
        display_ = QProcessEnvironment::systemEnvironment();
        display_.insert(QStringLiteral("DISPLAY"), xvfb_.display());

        // A keyring daemon that has no keyring at all: storing asks to create one.
        ASSERT_TRUE(
            QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/keyrings"))
                .removeRecursively());
        QProcess daemon;
        daemon.start(
            QStringLiteral("gnome-keyring-daemon"),
            {QStringLiteral("--replace"), QStringLiteral("--components=secrets"), QStringLiteral("--daemonize")});
        daemon.closeWriteChannel();
        ASSERT_TRUE(daemon.waitForFinished(20000));
        ASSERT_EQ(daemon.exitCode(), 0);

        prompter_.setProcessEnvironment(display_);
        prompter_.start(QStringLiteral("/usr/libexec/gcr-prompter"), {});
        ASSERT_TRUE(prompter_.waitForStarted(10000)) << "gcr-prompter is missing (the gcr package)";
        ASSERT_TRUE(testing_support::waitUntil(
            [] { return hasOwner(QStringLiteral("org.gnome.keyring.SystemPrompter")); }, 20s));
    }

    void TearDown() override {
        prompter_.kill();
        prompter_.waitForFinished();
    }

    // The prompter's windows on screen now (its top-level ones: there is no window manager).
    QSet<QString> promptWindows() const {
        const QString found =
            run(QStringLiteral("xdotool"),
                {QStringLiteral("search"), QStringLiteral("--maxdepth"), QStringLiteral("1"),
                 QStringLiteral("--onlyvisible"), QStringLiteral("--class"), QStringLiteral("gcr-prompter")},
                display_);
        const QStringList ids = found.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        return {ids.begin(), ids.end()};
    }

    void cancel(const QString &window) const {
        run(QStringLiteral("xdotool"),
            {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window, QStringLiteral("key"),
             QStringLiteral("Escape")},
            display_);
    }

    struct Outcome {
        int questions = 0;  // prompts the user saw
        std::vector<bool> stored;
    };

    // Stores each key in turn, as signing in does, cancelling every question the keyring asks.
    Outcome storeCancellingEveryQuestion(const QStringList &keys) {
        Outcome outcome;
        std::atomic<bool> done{false};
        std::thread storing([&] {
            for (const QString &key : keys) {
                const auto result =
                    SecretServiceKeychain::write({QStringLiteral("velmora.test.prompt"), key}, QByteArray("secret"),
                                                 "text/plain", SecretServiceKeychain::itemLabel(key));
                outcome.stored.push_back(result.ok());
            }
            done = true;
        });
        QSet<QString> seen;  // each question is a window of its own
        const auto deadline = std::chrono::steady_clock::now() + 90s;
        while (!done && std::chrono::steady_clock::now() < deadline) {
            for (const QString &window : promptWindows()) {
                seen.insert(window);
                cancel(window);
            }
            QThread::msleep(100);
        }
        storing.join();
        outcome.questions = int(seen.size());
        return outcome;
    }

    XvfbServer xvfb_;
    QProcessEnvironment display_;
    QProcess prompter_;
};

TEST_F(KeyringPromptTest, ACancelledKeyringIsAskedForOncePerRun) {
    const Outcome first = storeCancellingEveryQuestion({QStringLiteral("session")});
    EXPECT_EQ(first.questions, 1) << "storing without a keyring asks to create one";
    EXPECT_EQ(first.stored, std::vector<bool>{false});

    const Outcome later = storeCancellingEveryQuestion(
        {QStringLiteral("saved_email"), QStringLiteral("saved_password"), QStringLiteral("session")});
    EXPECT_EQ(later.questions, 0) << "asked again after the user cancelled";
    EXPECT_EQ(later.stored, (std::vector<bool>{false, false, false}));
}

}  // namespace
