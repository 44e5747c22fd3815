#include "router/route_state.h"

#include <QVariantHash>
#include <QVariantMap>

bool autoLoginFromExtra(const QVariant &extra) {
    QVariant value;
    if (extra.typeId() == QMetaType::QVariantMap) {
        value = extra.toMap().value(QStringLiteral("autoLogin"));
    } else if (extra.typeId() == QMetaType::QVariantHash) {
        value = extra.toHash().value(QStringLiteral("autoLogin"));
    } else {
        return false;
    }
    return value.typeId() == QMetaType::Bool && value.toBool();
}
