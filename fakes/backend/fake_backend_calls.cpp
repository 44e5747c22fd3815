/*
 * Serves the call-control routes of the fake backend from the in-memory store_. Each route finds
 * its call through callFor, changes the status, timestamps or logs, and replies with
 * store_.callStatusJson. Accepting is refused for final calls, and endCall leaves final calls as
 * they are; FakeCall::isFinal decides which statuses are final. The four remote-control routes
 * share one handler that only appends the request body to the call's event log.
 */
#include "fake_backend.h"

// Call control and remote-control consent.

namespace {

const QString kPost = QStringLiteral("POST");

const QStringList kStatusWords = {QStringLiteral("Created"),  QStringLiteral("Started"),   QStringLiteral("Ringing"),
                                  QStringLiteral("Accepted"), QStringLiteral("Rejected"),  QStringLiteral("Hangup"),
                                  QStringLiteral("Finished"), QStringLiteral("Not Answer")};

}  // namespace

// Throws the 404 reply instead of returning null, so a call owned by another client answers
// exactly like a missing one, and callers can use the pointer without checking it.
FakeCall *FakeBackend::callFor(Call &call, const QString &callId) {
    auto found = store_.calls.find(callId);
    if (found == store_.calls.end() || found->clientId != call.client->id) {
        throw FakeReply::error(404, QStringLiteral("Call not found"));
    }
    return &found.value();
}

void FakeBackend::addCallRoutes() {
    addRoute(QStringLiteral("/acceptCall"), kPost, true, [this](Call &call) {
        // callId is read and checked before deviceId, so an unknown call gives 404 even when
        // deviceId is also missing. Accepting a call that is already Accepted overwrites its time
        // and device.
        FakeCall *target = callFor(call, requireText(call.body, QStringLiteral("callId")));
        const QString deviceId = requireText(call.body, QStringLiteral("deviceId"));
        if (target->isFinal()) {
            return FakeReply::error(400, QStringLiteral("Call is in a final state and cannot be accepted"));
        }
        target->status = QStringLiteral("Accepted");
        target->acceptedAt = QDateTime::currentDateTimeUtc();
        target->acceptedByDeviceId = deviceId;
        return FakeReply::data(store_.callStatusJson(*target));
    });

    addRoute(QStringLiteral("/endCall"), kPost, true, [this](Call &call) {
        FakeCall *target = callFor(call, requireText(call.body, QStringLiteral("callId")));
        // Final calls come back unchanged, so calling endCall again keeps the first endedAt.
        if (!target->isFinal()) {
            // Ending a call that was never accepted declines it.
            target->status = target->acceptedAt ? QStringLiteral("Finished") : QStringLiteral("Rejected");
            target->endedAt = QDateTime::currentDateTimeUtc();
        }
        return FakeReply::data(store_.callStatusJson(*target));
    });

    addRoute(QStringLiteral("/getCallStatus"), kPost, true, [this](Call &call) {
        return FakeReply::data(store_.callStatusJson(*callFor(call, requireText(call.body, QStringLiteral("callId")))));
    });

    addRoute(QStringLiteral("/updateCallStatus"), kPost, true, [this](Call &call) {
        FakeCall *target = callFor(call, requireText(call.body, QStringLiteral("callId")));
        const QString status = requireText(call.body, QStringLiteral("status"));
        // A listed word is accepted from any current status, including a move from a final status
        // back to a non-final one.
        if (!kStatusWords.contains(status)) {
            return FakeReply::error(400, QStringLiteral("Unknown call status ") + status);
        }
        target->status = status;
        // Only the first move into a final status stamps endedAt. For example, Hangup followed by
        // Finished keeps the Hangup time.
        if (target->isFinal() && !target->endedAt) {
            target->endedAt = QDateTime::currentDateTimeUtc();
        }
        return FakeReply::data(store_.callStatusJson(*target));
    });

    addRoute(QStringLiteral("/acknowledgeCallPush"), kPost, true, [this](Call &call) {
        FakeCall *target = callFor(call, requireText(call.body, QStringLiteral("callId")));
        // Every acknowledgement is appended, duplicates included.
        target->pushAcks.append(requireText(call.body, QStringLiteral("pushAckState")));
        return FakeReply::data(QJsonObject{});
    });

    // Remote-control consent: each call records what the client said, in order.
    const QStringList remoteControlPaths = {
        QStringLiteral("/signalClientReadyForRemoteControl"), QStringLiteral("/remoteControlAccessGranted"),
        QStringLiteral("/remoteControlEnded"), QStringLiteral("/rejectRemoteControl")};
    for (const QString &path : remoteControlPaths) {
        // path is captured by value because the loop variable refers into a local list that is
        // destroyed when this function returns.
        addRoute(path, kPost, true, [this, path](Call &call) {
            FakeCall *target = callFor(call, requireText(call.body, QStringLiteral("callId")));
            if (path == u"/remoteControlEnded") {
                // The reason is only checked for presence. It is stored below as part of the body.
                requireText(call.body, QStringLiteral("reason"));
            }
            QJsonObject event = call.body;
            // The whole request body is logged, with "event" set to the route path. This replaces
            // any "event" key the client sent.
            event.insert(QStringLiteral("event"), path);
            target->remoteControlEvents.append(event);
            return FakeReply::data(QJsonObject{});
        });
    }
}
