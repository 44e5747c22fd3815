#include "gesture_result.h"

QString toString(GestureResult result) {
    switch (result) {
        case GestureResult::success:
            return QStringLiteral("GestureResult.success");
        case GestureResult::cancelled:
            return QStringLiteral("GestureResult.cancelled");
        case GestureResult::serviceNotRunning:
            return QStringLiteral("GestureResult.serviceNotRunning");
        case GestureResult::permissionNotGranted:
            return QStringLiteral("GestureResult.permissionNotGranted");
        case GestureResult::platformNotSupported:
            return QStringLiteral("GestureResult.platformNotSupported");
        case GestureResult::unknownError:
            return QStringLiteral("GestureResult.unknownError");
    }
    return QStringLiteral("GestureResult.unknownError");
}

GestureResult gestureResultForErrorCode(const QString &code) {
    if (code == QLatin1String("SERVICE_NOT_RUNNING")) {
        return GestureResult::serviceNotRunning;
    }
    if (code == QLatin1String("GESTURE_CANCELLED")) {
        return GestureResult::cancelled;
    }
    if (code == QLatin1String("PERMISSION_DENIED")) {
        return GestureResult::permissionNotGranted;
    }
    if (code == QLatin1String("UNSUPPORTED") || code == QLatin1String("UNSUPPORTED_ACTION") ||
        code == QLatin1String("NOT_SUPPORTED") || code == QLatin1String("UNAVAILABLE")) {
        return GestureResult::platformNotSupported;
    }
    return GestureResult::unknownError;
}
