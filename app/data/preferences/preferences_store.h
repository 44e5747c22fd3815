#pragma once

#include <QHash>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>

// A failed read or write of the preferences back end.
class PreferencesError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A small persistent store of texts by key (the user's preferences file).
class PreferencesStore {
public:
    virtual ~PreferencesStore() = default;

    virtual std::optional<QString> getString(const QString &key) const = 0;
    // Both throw PreferencesError when the back end cannot be written.
    virtual void setString(const QString &key, const QString &value) = 0;
    virtual void remove(const QString &key) = 0;

    // The application's store: QSettings in the user's configuration folder.
    static std::shared_ptr<PreferencesStore> system();
};

// Kept in memory; tests use it, and it can be told to fail like a broken back end.
class MemoryPreferencesStore : public PreferencesStore {
public:
    std::optional<QString> getString(const QString &key) const override;
    void setString(const QString &key, const QString &value) override;
    void remove(const QString &key) override;

    bool failing = false;

private:
    void check() const;
    QHash<QString, QString> values_;
};
