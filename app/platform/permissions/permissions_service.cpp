/*
 * Asks the host, over its permissions method channel, about the microphone permission and the
 * setup-dialog flag. All four public calls share invokeForBool, which returns nothing when there
 * is no messenger or the call fails. Each caller then picks its own fallback for that case.
 */
#include "platform/permissions/permissions_service.h"

#include <optional>

#include "engine/host_messenger.h"
#include "engine/method_channel.h"
#include "permissions_channel.h"

namespace {

// The call's boolean answer; nothing when the call failed. An absent answer is false.
QCoro::Task<std::optional<bool>> invokeForBool(const char *method) {
    // Without the host's messenger every query answers false.
    engine::BinaryMessenger *messenger = engine::hostMessenger();
    if (messenger == nullptr) {
        co_return std::nullopt;
    }
    engine::MethodChannel channel(messenger, QLatin1String(PermissionsChannel::kName));
    const engine::MethodResponse response = co_await channel.invokeMethod(QLatin1String(method));
    if (!response.isSuccess()) {
        co_return std::nullopt;
    }
    // An answer that is not a bool counts as false, unlike a failed call, which gives nothing.
    co_return response.value.typeId() == QMetaType::Bool &&response.value.toBool();
}

}  // namespace

QCoro::Task<bool> PermissionsService::isMicrophoneGranted() {
    const std::optional<bool> answer = co_await invokeForBool(PermissionsChannel::Method::checkMicrophone);
    // Failure counts as not granted.
    co_return answer.value_or(false);
}

QCoro::Task<bool> PermissionsService::requestMicrophone() {
    const std::optional<bool> answer = co_await invokeForBool(PermissionsChannel::Method::requestMicrophone);
    co_return answer.value_or(false);
}

QCoro::Task<bool> PermissionsService::isSetupDialogShown() {
    const std::optional<bool> answer = co_await invokeForBool(PermissionsChannel::Method::isSetupDialogShown);
    // Failure counts as already shown, unlike the two microphone queries.
    co_return answer.value_or(true);
}

QCoro::Task<void> PermissionsService::markSetupDialogShown() {
    // The answer and any failure are ignored.
    co_await invokeForBool(PermissionsChannel::Method::markSetupDialogShown);
}
