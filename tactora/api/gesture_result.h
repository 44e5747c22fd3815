#pragma once

#include <QString>

// The outcome of a gesture or key operation of the input plug-in.
enum class GestureResult {
    success,
    cancelled,
    serviceNotRunning,
    permissionNotGranted,
    platformNotSupported,
    unknownError,
};

// "GestureResult.<value>"
QString toString(GestureResult result);

// The result a platform error code of the plug-in stands for.
GestureResult gestureResultForErrorCode(const QString &code);
