#pragma once

#include <QString>
#include <QVariantMap>

#include <stdexcept>

// A value of the wrong type in an answer of the input plug-in.
class TactoraFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The screen size the input plug-in reports, in the pixels its coordinates use.
struct ScreenInfo {
    int width = 0;
    int height = 0;
    double density = 1.0;

    // Reads "width" and "height" (integers, null as 0), "density" (a number, null as
    // 1.0); "scaledDensity" (a number) and "densityDpi" (an integer) are checked and
    // dropped. Throws TactoraFormatError on a value of another type.
    static ScreenInfo fromMap(const QVariantMap &map);

    // "ScreenInfo(width: <width>, height: <height>, density: <density>)"
    QString toString() const;

    friend bool operator==(const ScreenInfo &, const ScreenInfo &) = default;
};
