// The simulator's record of every secret it hands out, which the whole-product test
// searches its logs for: each session's tokens, also those a refresh rotated away, and the
// channel tokens, in a file only the user may read.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "event_loop.h"
#include "local_service.h"

namespace {

using namespace std::chrono_literals;
using testing_support::waitUntil;

// The service itself is built inside each test, not here, because the link test has to put its
// link in place before the service exists.
class IssuedSecretsRecordTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        // Port 0 lets the OS pick a free port, which the service then reports through apiUrl().
        options.apiPort = 0;
        options.dataDir = folder.path();
        // The record lies inside the temporary folder, so it goes when the fixture does.
        options.secretsRecord = folder.filePath("secrets");
    }

    // The answer's "data" member of a POST to the service.
    QJsonObject post(const QString &path, const QJsonObject &body, const QString &bearer = {}) {
        QNetworkRequest request(QUrl(service->apiUrl() + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        // Login and refresh go without a bearer; only the channel token request sends the access
        // token.
        if (!bearer.isEmpty()) {
            request.setRawHeader("Authorization", "Bearer " + bearer.toUtf8());
        }
        QNetworkReply *reply = network.post(request, QJsonDocument(body).toJson());
        // EXPECT, as this function returns a value. On a timeout the unread body parses to an
        // empty object, which the callers' isEmpty checks then catch.
        EXPECT_TRUE(waitUntil([&] { return reply->isFinished(); }, 10s)) << path.toStdString();
        // A missing or non-object "data" member gives an empty object.
        const QJsonObject data = QJsonDocument::fromJson(reply->readAll()).object().value("data").toObject();
        reply->deleteLater();
        return data;
    }

    // SkipEmptyParts drops the empty piece after the final newline. A missing file gives an empty
    // list, which keeps the wait polling.
    QStringList recordLines() const {
        QFile file(options.secretsRecord);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)
                                              : QStringList();
    }

    // Declared before service, so the service is destroyed before the folder and its record are
    // removed.
    QTemporaryDir folder;
    LocalService::Options options;
    std::unique_ptr<LocalService> service;
    QNetworkAccessManager network;
};

TEST_F(IssuedSecretsRecordTest, EveryTokenHandedOutIsRecordedAsItIsIssuedEvenOnceRotatedAway) {
    service = std::make_unique<LocalService>(options);
    ASSERT_TRUE(service->start()) << service->errorString().toStdString();
    const SimulatorAccount &account = service->account();

    // The realtime token counts as issued as soon as the service starts, before any sign-in.
    QStringList expected{"realtime-token " + service->realtimeToken()};
    QJsonObject tokens = post("/login", {{"username", account.email}, {"password", account.password}});
    ASSERT_FALSE(tokens.value("refreshToken").toString().isEmpty());
    const QString firstAccess = tokens.value("accessToken").toString();
    // Each refresh hands out a new pair and ends the refresh token it was given: the state
    // file holds only the last pair, the record every pair.
    for (int refresh = 0; refresh < 3; ++refresh) {
        // Each pair is added before it is replaced. Three refreshes give four pairs, so 8 lines,
        // and with the realtime and channel tokens 10 lines are expected.
        expected << "access-token " + tokens.value("accessToken").toString()
                 << "refresh-token " + tokens.value("refreshToken").toString();
        // Each refresh sends the refresh token that the last answer handed out.
        tokens = post("/refreshToken", {{"refreshToken", tokens.value("refreshToken").toString()}});
        ASSERT_FALSE(tokens.value("accessToken").toString().isEmpty()) << "refresh " << refresh;
    }
    expected << "access-token " + tokens.value("accessToken").toString()
             << "refresh-token " + tokens.value("refreshToken").toString();
    // Picks the conversation of the signed-in client; if several match, the last one seen wins.
    qint64 conversationId = 0;
    for (const FakeConversation &conversation : std::as_const(service->backend().store().conversations)) {
        if (conversation.clientIds.contains(account.clientId)) {
            conversationId = conversation.id;
        }
    }
    const QString channel = "chat:" + QString::number(conversationId);
    // Asked with the latest access token, the only one still valid after the rotations.
    const QString channelToken =
        post("/getChatSubscriptionToken", {{"channel", channel}}, tokens.value("accessToken").toString())
            .value("token")
            .toString();
    ASSERT_FALSE(channelToken.isEmpty());
    expected << "channel-token " + channelToken;

    // A channel token is recorded once the turn that made it is over.
    EXPECT_TRUE(waitUntil([&] { return recordLines().size() >= expected.size(); }, 5s));
    const QStringList lines = recordLines();
    for (const QString &line : std::as_const(expected)) {
        // Exactly one of each: a token recorded twice fails as surely as one that is missing.
        EXPECT_EQ(lines.count(line), 1) << line.toStdString();
    }
    // No lines beyond the expected ones, such as tokens the test never received.
    EXPECT_EQ(lines.size(), expected.size()) << lines.join(u'\n').toStdString();
    // Shows the refreshes really rotated the access token, so the earlier pairs differ from the
    // last.
    EXPECT_NE(firstAccess, tokens.value("accessToken").toString());

    struct stat info {};
    // Checks the file on disk; the 0777 mask keeps only the permission bits, and 0600 means read
    // and write for the owner alone.
    ASSERT_EQ(::stat(QFile::encodeName(options.secretsRecord).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "only the user may read the record";
}

TEST_F(IssuedSecretsRecordTest, ALinkInPlaceOfTheRecordIsRefusedAndNothingIsServed) {
    const QString elsewhere = folder.filePath("elsewhere");
    // On Unix QFile::link makes a symbolic link, here a dangling one whose target does not exist
    // yet.
    ASSERT_TRUE(QFile::link(elsewhere, options.secretsRecord));
    service = std::make_unique<LocalService>(options);
    EXPECT_FALSE(service->start());
    EXPECT_TRUE(service->errorString().contains("secrets")) << service->errorString().toStdString();
    // Writing through the link would have created its target, so the target must still be absent.
    EXPECT_FALSE(QFile::exists(elsewhere)) << "nothing written through the link";
}

}  // namespace
