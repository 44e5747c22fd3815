#pragma once

#include <QCoro/QCoroTask>

class AuthRepository;
class DeviceInfoService;
class LoggerRepository;

// Tells the backend about this device ("/updateDevice" with the installation's id and
// the machine's description). Never fails: an error is logged.
QCoro::Task<void> updateDashboardDeviceUid(AuthRepository &authRepository, DeviceInfoService &deviceInfo,
                                           LoggerRepository &logger);
