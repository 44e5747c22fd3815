#include "blocs/auth/device_registration.h"

#include <QJsonObject>

#include "data/api/api_exceptions.h"
#include "data/api/auth_repository.h"
#include "data/logger/logger_repository.h"
#include "data/secure/device_info_service.h"

QCoro::Task<void> updateDashboardDeviceUid(AuthRepository &authRepository, DeviceInfoService &deviceInfo,
                                           LoggerRepository &logger) {
    std::exception_ptr failure;
    try {
        const QString deviceId = co_await deviceInfo.getDeviceId();
        const DeviceDescription description = co_await deviceInfo.collect();
        co_await authRepository.updateDevice(deviceId, QJsonObject::fromVariantMap(description.toMap()));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        logger.error(QStringLiteral("failed to update device id ") + describeError(failure));
    }
}
