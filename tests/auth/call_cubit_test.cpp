// The call cubit's accept, the placeholder call engine and the chat engine's view of it.

#include <QJsonDocument>

#include "auth_fixture.h"
#include "blocs/voip/voip_call_event_sink.h"
#include "data/logger/logger_repository.h"
#include "engine/debug_print.h"

namespace {

using testing_support::await;

// Every call test starts with the tokens loaded and the client signed in.
class CallTest : public AuthTest {
protected:
    void SetUp() override {
        AuthTest::SetUp();
        start();
        signIn();
    }

    // A ringing call whose pin and gateway token are set, so tests can check that these never
    // reach the persisted state.
    AppCallData callFor(const QString &uuid) {
        AppCallData call;
        call.state = QStringLiteral("ringing");
        call.uuid = uuid;
        call.callPin = QStringLiteral("pin-4321");
        call.token = QStringLiteral("gateway-secret");
        return call;
    }
};

TEST_F(CallTest, AcceptCallTellsTheBackendWithThisDevice) {
    // Without an ongoing call, acceptCall returns false and sends no request.
    EXPECT_FALSE(await(calls->acceptCall()));  // no ongoing call: nothing sent
    EXPECT_EQ(backend.countOf(QStringLiteral("/acceptCall")), 0);

    // The call is created on the backend, so the accept request refers to a call it knows.
    const QString uuid = backend.addCall(backend.addConversation(QStringLiteral("c"), {clientId}, {}), clientId,
                                         backend.addAgent(QStringLiteral("Bea")));
    calls->emit(calls->state().withOngoingCall(callFor(uuid)));
    EXPECT_TRUE(await(calls->acceptCall()));
    const QJsonObject body = backend.requestsTo(QStringLiteral("/acceptCall")).first().jsonObject();
    EXPECT_EQ(body.value(QStringLiteral("callId")).toString(), uuid);
    // The device id comes from the fixture's deviceId().
    EXPECT_EQ(body.value(QStringLiteral("deviceId")).toString(), QStringLiteral("device-under-test"));
}

// A 400 with either of the two messages returns false and logs the skip, while a 404 is thrown to
// the caller.
TEST_F(CallTest, AcceptCallOfAFinishedCallIsSkippedOtherFailuresPropagate) {
    calls->emit(calls->state().withOngoingCall(callFor(QStringLiteral("c-1"))));
    for (const char *message : {"Call is in a final state", "This call cannot be accepted"}) {
        backend.failWithMessage(QStringLiteral("/acceptCall"), 400, QString::fromLatin1(message));
        EXPECT_FALSE(await(calls->acceptCall())) << message;
        EXPECT_TRUE(logged(QStringLiteral("acceptCall skipped for c-1: ") + QString::fromLatin1(message)));
    }
    backend.failWithMessage(QStringLiteral("/acceptCall"), 404, QStringLiteral("No such call"));
    EXPECT_THROW(await(calls->acceptCall()), NotFoundException);
}

TEST_F(CallTest, PersistedCallStateNeverHoldsTheGatewaySecrets) {
    calls->emit(calls->state().withOngoingCall(callFor(QStringLiteral("c-1"))));
    // Read straight after emit, with no waiting, so the state is written as it is emitted.
    const QByteArray stored = QJsonDocument(storage->read(CallCubit::kStorageKey).toObject()).toJson();
    EXPECT_TRUE(stored.contains("c-1"));
    EXPECT_FALSE(stored.contains("pin-4321"));
    EXPECT_FALSE(stored.contains("gateway-secret"));

    // A new cubit over the same storage restores the call by its uuid, but without the gateway
    // token.
    CallCubit restored(*repository, LoggerRepository::instance(), [] { return deviceId(); });
    ASSERT_TRUE(restored.state().ongoingCall);
    EXPECT_EQ(restored.state().ongoingCall->uuid, QStringLiteral("c-1"));
    EXPECT_FALSE(restored.state().ongoingCall->token);
}

}  // namespace
