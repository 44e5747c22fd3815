#include "screen_info.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace {

bool isNull(const QVariant &value) {
    return !value.isValid() || value.isNull();
}

bool isInteger(const QVariant &value) {
    return value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong;
}

bool isNumber(const QVariant &value) {
    return isInteger(value) || value.typeId() == QMetaType::Double;
}

[[noreturn]] void wrongType(const char *key, const char *expected) {
    throw TactoraFormatError(std::string("ScreenInfo: \"") + key + "\" is not " + expected);
}

int readInt(const QVariantMap &map, const char *key) {
    const QVariant value = map.value(QLatin1String(key));
    if (isNull(value)) {
        return 0;
    }
    if (!isInteger(value)) {
        wrongType(key, "an integer");
    }
    const qlonglong number = value.toLongLong();
    if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max()) {
        wrongType(key, "a 32-bit integer");
    }
    return static_cast<int>(number);
}

// Like the number form of the platform the answers come from: "1.0", "2.5".
QString numberText(double value) {
    if (std::isfinite(value) && value == std::trunc(value) && std::abs(value) < 1e21) {
        return QString::number(value, 'f', 1);
    }
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

}  // namespace

ScreenInfo ScreenInfo::fromMap(const QVariantMap &map) {
    ScreenInfo info;
    info.width = readInt(map, "width");
    info.height = readInt(map, "height");
    const QVariant density = map.value(QStringLiteral("density"));
    if (!isNull(density)) {
        if (!isNumber(density)) {
            wrongType("density", "a number");
        }
        info.density = density.toDouble();
    }
    const QVariant scaled = map.value(QStringLiteral("scaledDensity"));
    if (!isNull(scaled) && !isNumber(scaled)) {
        wrongType("scaledDensity", "a number");
    }
    const QVariant dpi = map.value(QStringLiteral("densityDpi"));
    if (!isNull(dpi) && !isInteger(dpi)) {
        wrongType("densityDpi", "an integer");
    }
    return info;
}

QString ScreenInfo::toString() const {
    return QStringLiteral("ScreenInfo(width: %1, height: %2, density: %3)")
        .arg(width)
        .arg(height)
        .arg(numberText(density));
}
