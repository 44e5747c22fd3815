// The consent flow against the fake backend: each step's refusal posts its reason, a grant
// opens the command gate, the agent's cancel closes what is open.
#include <gtest/gtest.h>

#include <QJsonObject>

#include "completion/completion.h"
#include "data/api/auth_repository.h"
#include "data/api/dio_client.h"
#include "data/logger/logger_repository.h"
#include "event_loop.h"
#include "fake_backend.h"
#include "fake_plugin.h"
#include "remote_control/consent/input_permission.h"
#include "remote_control/consent/remote_control_backend.h"
#include "remote_control/consent/remote_control_consent.h"
#include "remote_control/consent/remote_control_prompts.h"
#include "remote_control/remote_control_gate.h"
#include "remote_control/remote_control_handler.h"
#include "tactora.h"

namespace {

using namespace std::chrono_literals;
using testing_support::waitUntil;

// Starts a task and hands back where its outcome will be written.
template <typename T>
std::shared_ptr<testing_support::detail::Outcome<T>> begin(QCoro::Task<T> &&task) {
    // Returns the shared outcome before the task finishes, so a test can start a flow, act on it
    // midway and then wait for done.
    auto outcome = std::make_shared<testing_support::detail::Outcome<T>>();
    testing_support::detail::capture<T>(std::move(task), outcome);
    return outcome;
}

// Scriptable prompts: when an answer is set, the prompt returns it at once; when it is reset, the
// prompt waits on its Completion until a dismiss completes it with false or a test completes it.
class FakePrompts : public RemoteControlPrompts {
public:
    bool window = true;
    std::optional<bool> consentAnswer = true;     // nothing: stays open until dismissed
    std::optional<bool> disclosureAnswer = true;  // nothing: stays open until dismissed
    int consentShown = 0;
    int disclosureShown = 0;
    QStringList told;
    Completion<bool> consentOpen;
    Completion<bool> disclosureOpen;

    bool hasWindow() const override { return window; }
    // Counts each showing even when the answer is immediate, so tests can tell whether the flow
    // reached this step.
    QCoro::Task<bool> askConsent(QString) override {
        ++consentShown;
        if (consentAnswer) {
            co_return *consentAnswer;
        }
        co_return co_await consentOpen;
    }
    void dismissConsent() override { consentOpen.complete(false); }
    QCoro::Task<bool> showDisclosure() override {
        ++disclosureShown;
        if (disclosureAnswer) {
            co_return *disclosureAnswer;
        }
        co_return co_await disclosureOpen;
    }
    void dismissDisclosure() override { disclosureOpen.complete(false); }
    void tell(const QString &key) override { told.append(key); }
};

// Permission whose state the test flips; checks and requests count the flow's calls to isGranted
// and request.
class FakePermission : public InputPermission {
public:
    bool granted = true;
    bool obtainable = true;
    int checks = 0;
    int requests = 0;
    bool listening = false;

    QCoro::Task<bool> isGranted() override {
        ++checks;
        co_return granted;
    }
    QCoro::Task<void> request() override {
        ++requests;
        co_return;
    }
    bool canBeGranted() const override { return obtainable; }
    void listen(bool on) override {
        listening = on;
        if (on) {
            Q_EMIT connectionNotice();  // sent on every listen, permission or not
        }
    }
    // Lets a test emit a connection notice at a chosen moment, after changing granted.
    void notice() { Q_EMIT connectionNotice(); }
};

class Consent : public ::testing::Test {
public:
    // Wires the consent flow to the fake backend: one client with issued tokens, one agent, and a
    // call in a conversation of both, whose id every posted body carries.
    void SetUp() override {
        ASSERT_TRUE(backend.start());
        const int client = backend.addClient("Ada Client", "ada@example.test", "pass-word");
        tokens = backend.issueTokens(client);
        const qint64 agent = backend.addAgent("Agnes Agent");
        callId = backend.addCall(backend.addConversation("Support", {client}, {agent}), client, agent);
        // Connectivity always reports online, and the token providers read tokens when asked, so
        // requests carry the issued tokens.
        dio =
            std::make_unique<DioClient>(DioClientOptions{10s, ConnectivityService::fromFunction([] { return true; })});
        dio->hooks().defaultBaseUrlProvider = [this] { return backend.baseUrl(); };
        dio->hooks().accessTokenProvider = [this]() -> std::optional<QString> { return tokens.accessToken; };
        dio->hooks().refreshTokenProvider = [this]() -> std::optional<QString> { return tokens.refreshToken; };
        repository = std::make_unique<AuthRepository>(*dio, LoggerRepository::instance());
        remoteBackend = std::make_unique<AuthRepositoryRemoteControlBackend>(*repository);
        call.uuid = callId;

        RemoteControlConsent::Services s;
        s.backend = remoteBackend.get();
        s.gate = &gate;
        s.permission = &permission;
        s.prompts = [this] { return &prompts; };
        // The call is offered only while live is true; its isScreenSharing field is what the flow
        // sees after a toggle.
        s.ongoingCall = [this] { return live ? std::optional<AppCallData>(call) : std::nullopt; };
        // Counts toggles and makes the share start or not according to shareStarts, which is how a
        // cancelled picker is modelled.
        s.toggleScreenSharing = [this]() -> QCoro::Task<void> {
            ++toggles;
            call.isScreenSharing = shareStarts;
            co_return;
        };
        s.info = [this](const QString &line) { logged.append(line); };
        s.error = [this](const QString &line) { logged.append(line); };
        RemoteControlConsent::Timing timing;
        // Short window retries and a 400 ms permission timeout polled every 50 ms keep the refusal
        // cases that wait quick.
        timing.windowAttempts = 3;
        timing.windowRetry = 10ms;
        timing.permission.poll = 50ms;
        timing.permission.timeout = 400ms;
        consent = std::make_unique<RemoteControlConsent>(s, timing);
    }
    void TearDown() override { consent.reset(); }

    // Runs the whole request flow to completion on the event loop.
    void request() { testing_support::await(consent->requested(callId, QStringLiteral("Agnes"))); }
    // The JSON bodies posted to `path`.
    QList<QJsonObject> posted(const QString &path) const {
        QList<QJsonObject> bodies;
        for (const LoggedRequest &r : backend.requestsTo(path)) {
            bodies.append(r.json.toObject());
        }
        return bodies;
    }
    // The expected reject body: callId always, reason only when the step gives one, so a null
    // reason means the key must be absent.
    QJsonObject rejection(const std::optional<QString> &reason) const {
        QJsonObject body{{"callId", callId}};
        if (reason) {
            body.insert("reason", *reason);
        }
        return body;
    }

    FakeBackend backend;
    FakeTokens tokens;
    std::unique_ptr<DioClient> dio;
    std::unique_ptr<AuthRepository> repository;
    std::unique_ptr<AuthRepositoryRemoteControlBackend> remoteBackend;
    engine::Engine engine;
    FakePlugin plugin{engine};
    Tactora tactora{engine.messenger()};
    RemoteControlHandler handler{tactora};
    RemoteControlGate gate{handler};
    FakePrompts prompts;
    FakePermission permission;
    QString callId;
    AppCallData call;
    bool live = true;
    bool shareStarts = true;
    int toggles = 0;
    QStringList logged;
    std::unique_ptr<RemoteControlConsent> consent;
};

// arrange sets up the single failing step; reason is the expected rejection reason, or none.
struct RefusalStep {
    const char *name;
    std::function<void(Consent &)> arrange;
    std::optional<QString> reason;
};

class ConsentRefusals : public Consent, public ::testing::WithParamInterface<RefusalStep> {};

// Every refusal posts exactly one rejection and leaves the gate shut.
TEST_P(ConsentRefusals, PostTheirReasonAndLeaveTheGateShut) {
    GetParam().arrange(*this);
    request();
    ASSERT_TRUE(waitUntil([&] { return backend.countOf("/rejectRemoteControl") == 1; }, 5s));
    EXPECT_EQ(posted("/rejectRemoteControl").first(), rejection(GetParam().reason));
    EXPECT_FALSE(gate.isOpen());
}

// No window, a cancelled share and a missing call carry reasons; a user rejection, a declined
// disclosure, an unobtainable or never-arriving permission and a failed grant post none.
INSTANTIATE_TEST_SUITE_P(
    EachStep, ConsentRefusals,
    ::testing::Values(
        RefusalStep{"NoWindowToAskIn", [](Consent &c) { c.prompts.window = false; }, QString("client_ui_unavailable")},
        RefusalStep{"UserRejectsInTheDialog", [](Consent &c) { c.prompts.consentAnswer = false; }, std::nullopt},
        RefusalStep{"SharePickerCancelled", [](Consent &c) { c.shareStarts = false; },
                    QString("screen_share_permission_denied")},
        RefusalStep{"NoOngoingCall", [](Consent &c) { c.live = false; }, QString("screen_share_permission_denied")},
        RefusalStep{"UserDeclinesTheDisclosure",
                    [](Consent &c) {
                        c.permission.granted = false;
                        c.prompts.disclosureAnswer = false;
                    },
                    std::nullopt},
        RefusalStep{"SessionCannotGiveSyntheticInput",
                    [](Consent &c) {
                        c.permission.granted = false;
                        c.permission.obtainable = false;
                    },
                    std::nullopt},
        RefusalStep{"PermissionNeverArrives", [](Consent &c) { c.permission.granted = false; }, std::nullopt},
        RefusalStep{
            "TheGrantIsNotTaken",
            [](Consent &c) { c.backend.scriptReply("/remoteControlAccessGranted", FakeReply::error(500, "down")); },
            std::nullopt}),
    [](const auto &row) { return std::string(row.param.name); });

// Permission already there: one toggle, no disclosure, a grant body of only the call id, and a
// gate open for this call until stop closes it.
TEST_F(Consent, WithThePermissionThereProceedSharesAndGrantsWithoutTheDisclosure) {
    request();
    EXPECT_EQ(toggles, 1);
    EXPECT_EQ(prompts.disclosureShown, 0);
    const QList<QJsonObject> grants = posted("/remoteControlAccessGranted");
    ASSERT_EQ(grants.size(), 1);
    EXPECT_EQ(grants.first(), QJsonObject({{"callId", callId}}));
    EXPECT_EQ(backend.countOf("/rejectRemoteControl"), 0) << logged.join('\n').toStdString();
    EXPECT_TRUE(gate.isOpenFor(callId));
    consent->stop(QStringLiteral("this client ended the call"));
    EXPECT_FALSE(gate.isOpen());
}

// A notice comes on every listen, so the flow must still check isGranted rather than trust the
// notice alone.
TEST_F(Consent, TheConnectionNoticeAloneDoesNotCountAsThePermission) {
    permission.granted = false;
    auto outcome = begin(consent->requested(callId, QStringLiteral("Agnes")));
    // waitCallId is set once the flow is waiting for the permission.
    ASSERT_TRUE(waitUntil([&] { return consent->waitCallId().has_value(); }, 5s));
    // Covers several 50 ms polls and the notice sent by listen, none of which may grant.
    testing_support::spin(120ms);  // polls and the listen notice came and went
    EXPECT_EQ(backend.countOf("/remoteControlAccessGranted"), 0);
    EXPECT_EQ(permission.requests, 1);
    permission.granted = true;
    // Now the notice finds the permission granted, which ends the wait through the connection
    // stream and stops the listening.
    permission.notice();
    ASSERT_TRUE(waitUntil([&] { return outcome->done; }, 5s));
    EXPECT_TRUE(gate.isOpenFor(callId));
    EXPECT_FALSE(permission.listening);
    EXPECT_TRUE(logged.join('\n').contains("_waitForAccessibilityPermission resolved=true via connectionStream"));
}

// A cancel while the dialog is open posts nothing either way and clears the dialog's call id.
TEST_F(Consent, TheAgentsCancelClosesTheDialogWithoutAReply) {
    prompts.consentAnswer.reset();
    auto outcome = begin(consent->requested(callId, QStringLiteral("Agnes")));
    // The dialog is open once dialogCallId names this call.
    ASSERT_TRUE(waitUntil([&] { return consent->dialogCallId() == callId; }, 5s));
    consent->canceled(callId);
    ASSERT_TRUE(waitUntil([&] { return outcome->done; }, 5s));
    // Leaves time for a late post to show up before counting none.
    testing_support::spin(100ms);
    EXPECT_EQ(backend.countOf("/rejectRemoteControl"), 0);
    EXPECT_EQ(backend.countOf("/remoteControlAccessGranted"), 0);
    EXPECT_FALSE(consent->dialogCallId());
}

// The client hangs up while the dialog asks: the dialog closes without a reply, and the
// log says why, not that the agent cancelled.
TEST_F(Consent, AHangUpWhileTheDialogAsksClosesItAndLogsTheHangUp) {
    prompts.consentAnswer.reset();
    auto outcome = begin(consent->requested(callId, QStringLiteral("Agnes")));
    ASSERT_TRUE(waitUntil([&] { return consent->dialogCallId() == callId; }, 5s));
    consent->stop(QStringLiteral("this client ended the call"));
    ASSERT_TRUE(waitUntil([&] { return outcome->done; }, 5s));
    testing_support::spin(100ms);
    EXPECT_EQ(backend.countOf("/rejectRemoteControl"), 0);
    const QString log = logged.join('\n');
    EXPECT_TRUE(log.contains(QStringLiteral("Remote-control dialog for %1 closed because this client ended the call; "
                                            "not sending rejectRemoteControl")
                                 .arg(callId)))
        << log.toStdString();
    // The close reason given to stop must be what is logged, not an agent cancel.
    EXPECT_FALSE(log.contains("agent cancel")) << log.toStdString();
}

// A cancel during the permission wait, unlike one during the dialog, posts a rejection with no
// reason.
TEST_F(Consent, TheAgentsCancelDuringTheWaitRejectsWithoutAReason) {
    permission.granted = false;
    auto outcome = begin(consent->requested(callId, QStringLiteral("Agnes")));
    ASSERT_TRUE(waitUntil([&] { return consent->waitCallId().has_value(); }, 5s));
    consent->canceled(callId);
    ASSERT_TRUE(waitUntil([&] { return outcome->done; }, 5s));
    ASSERT_TRUE(waitUntil([&] { return backend.countOf("/rejectRemoteControl") == 1; }, 5s));
    EXPECT_EQ(posted("/rejectRemoteControl").first(), rejection(std::nullopt));
    EXPECT_TRUE(logged.join('\n').contains("resolved=false via abort"));
    EXPECT_FALSE(gate.isOpen());
}

// The disclosure is dismissed before any permission request is made, so requests stays at zero.
TEST_F(Consent, TheAgentsCancelDuringTheDisclosureClosesItAndGrantsNothing) {
    permission.granted = false;
    prompts.disclosureAnswer.reset();
    auto outcome = begin(consent->requested(callId, QStringLiteral("Agnes")));
    // With no answer scripted, the disclosure stays up once shown.
    ASSERT_TRUE(waitUntil([&] { return prompts.disclosureShown == 1; }, 5s));
    consent->canceled(callId);
    ASSERT_TRUE(waitUntil([&] { return outcome->done; }, 5s));
    EXPECT_EQ(backend.countOf("/remoteControlAccessGranted"), 0);
    EXPECT_EQ(permission.requests, 0);
    EXPECT_FALSE(gate.isOpen());
}

TEST_F(Consent, AGrantForTheCallEndsWithTheAgentsCancelOrAShareThatStoppedFirst) {
    request();
    ASSERT_TRUE(gate.isOpenFor(callId));
    // A cancel naming another call leaves this call's gate open.
    consent->canceled(QStringLiteral("other-call"));
    EXPECT_TRUE(gate.isOpenFor(callId));
    consent->canceled(callId);
    EXPECT_FALSE(gate.isOpen());

    // The share stops while the user reads the disclosure: no grant.
    permission.granted = false;
    prompts.disclosureAnswer.reset();
    // A second request on the same fixture; the disclosure stays open until the test completes it
    // below.
    auto outcome = begin(consent->requested(callId, QStringLiteral("Agnes")));
    ASSERT_TRUE(waitUntil([&] { return prompts.disclosureShown == 1; }, 5s));
    // The share ends and the permission arrives while the disclosure is up; accepting it must not
    // grant, because the share is gone.
    call.isScreenSharing = false;
    permission.granted = true;
    prompts.disclosureOpen.complete(true);
    ASSERT_TRUE(waitUntil([&] { return outcome->done; }, 5s));
    EXPECT_EQ(backend.countOf("/remoteControlAccessGranted"), 1);  // the first request's only
    // The second request ends in one rejection.
    EXPECT_EQ(backend.countOf("/rejectRemoteControl"), 1);
    EXPECT_FALSE(gate.isOpen());
}

}  // namespace
