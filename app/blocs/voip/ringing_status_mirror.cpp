/*
 * Follows the call cubit's state and, once per ringing call, starts mirror in the background.
 * mirror checks again that this call is still the one ringing, reports the ringing status to the
 * backend, and then opens the call's event channel even if the report failed. lastMirrored_ is
 * cleared whenever no call rings, so the same uuid ringing again after another state is mirrored
 * again.
 */
#include "blocs/voip/ringing_status_mirror.h"

#include <QPointer>

#include "blocs/call/call_cubit.h"
#include "blocs/voip/voip_ports.h"
#include "core/detached.h"

RingingStatusMirror::RingingStatusMirror(Services services, QObject *parent)
    : QObject(parent), services_(std::move(services)) {}

void RingingStatusMirror::start() {
    if (!started_) {
        started_ = true;
        connect(&services_.callCubit, &CubitBase::stateChanged, this, &RingingStatusMirror::onCallStateChanged);
    }
}

void RingingStatusMirror::onCallStateChanged() {
    const std::optional<AppCallData> &ongoing = services_.callCubit.state().ongoingCall;
    if (!ongoing || ongoing->callStatus != CallStatus::ringing) {
        lastMirrored_.reset();
        return;
    }
    // One mirror per ringing call, however often the state is emitted while it rings.
    if (lastMirrored_ == ongoing->uuid) {
        return;
    }
    lastMirrored_ = ongoing->uuid;
    Detached::run(mirror(ongoing->uuid), QStringLiteral("[VoipCubit] ringing status"));
}

QCoro::Task<void> RingingStatusMirror::mirror(QString uuid) {
    QPointer<RingingStatusMirror> self(this);
    const std::optional<AppCallData> &current = services_.callCubit.state().ongoingCall;
    // The state may have moved on before the mirror runs; a call that no longer rings is not
    // reported.
    if (!current || current->uuid != uuid || current->callStatus != CallStatus::ringing) {
        services_.log(QStringLiteral("Skipping stale RINGING /updateCallStatus for ") + uuid);
        co_return;
    }
    try {
        co_await services_.backend.updateCallStatus(uuid, CallStatus::ringing);
    } catch (const std::exception &e) {
        if (self) {
            services_.log(QStringLiteral("updateBackendCallStatus failed (non-fatal): ") + QString::fromUtf8(e.what()));
        }
    }
    if (!self) {
        co_return;
    }
    services_.log(QStringLiteral("initializing call events for ") + uuid);
    co_await services_.openCallEvents(uuid);
}
