#pragma once

#include <QColor>
#include <QString>

// The colours of avatars drawn without a picture. A person keeps the hue of their name
// colour everywhere; only its lightness gives way where the initials would not read.
namespace AvatarPalette {

// The colour of initials on a solid fill.
QColor initials();

// A solid fill under white initials: `base` darkened until the initials reach the body-
// text ratio, so the lightest name colours (yellow, lime, cyan) stay readable.
QColor solidFill(const QColor &base);
// The solid fill for a person: their name colour made a fill.
QColor solidFill(const QString &name);

// The person's name colour as letters or an icon on `background` (opaque), shaded until it
// reaches `minimum` against it in either theme.
QColor onBackground(const QColor &base, const QColor &background, double minimum);
QColor onBackground(const QString &name, const QColor &background, double minimum);

// A light disc of the name colour under letters in that colour.
struct Tint {
    QColor fill;     // the name colour at the given opacity
    QColor letters;  // the name colour, shaded to read on the disc over `background`
};
Tint tinted(const QColor &base, double fillOpacity, const QColor &background);
Tint tinted(const QString &name, double fillOpacity, const QColor &background);

}  // namespace AvatarPalette
