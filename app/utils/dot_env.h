#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <stdexcept>

// The environment file's keys (".env" among the assets). Reading before a successful
// load fails with NotInitializedError, as every backend call then must.
class DotEnv {
public:
    class NotInitializedError : public std::runtime_error {
    public:
        NotInitializedError() : std::runtime_error("environment file was not loaded") {}
    };

    static DotEnv &instance();

    // Loads the asset file; throws std::runtime_error with the reason when it cannot.
    void load(const QString &assetKey = QStringLiteral(".env"));
    void loadFromText(const QByteArray &text);

    bool isInitialized() const { return initialized_; }
    QString get(const QString &key) const;  // throws NotInitializedError; a missing key gives ""
    void reset();

private:
    bool initialized_ = false;
    QHash<QString, QString> values_;
};
