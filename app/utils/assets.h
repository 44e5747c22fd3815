#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The application's bundled files. A key is the name the code uses ("assets/fallback.json",
// ".env"); both resolve inside one assets folder: next to the executable, or the folder
// named by VELMORA_ASSETS_DIR.
namespace Assets {

QString root();
void setRoot(const QString &folder);  // tests point this at a fixture folder

QString path(const QString &key);
std::optional<QByteArray> read(const QString &key);

}  // namespace Assets
