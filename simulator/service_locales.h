#pragma once

#include <QJsonObject>
#include <QString>

// The translation tables the simulator serves, read from an assets folder laid out as
// the application's: the English table the application ships ("fallback.json", served
// for "en_US" and "en") and the demo's German one ("demo/locale-de.json", for "de"), so
// that the language switch shows a second language. Empty without the English table.
QJsonObject serviceLocales(const QString &assetsFolder);
