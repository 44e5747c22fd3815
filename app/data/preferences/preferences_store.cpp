/*
 * Backs PreferencesStore with two implementations: a QSettings INI file in the user's scope,
 * shared process-wide through system(), and an in-memory hash for tests. Each write or removal on
 * the QSettings store is synced at once and turns a bad status into PreferencesError. The memory
 * store throws that same error from every call while its failing flag is set.
 */
#include "data/preferences/preferences_store.h"

#include <QSettings>

namespace {

class SettingsPreferencesStore final : public PreferencesStore {
public:
    std::optional<QString> getString(const QString &key) const override {
        const QVariant value = settings_.value(key);
        // A missing key gives an invalid QVariant and so nullopt; any stored value comes back
        // converted to text.
        return value.isValid() ? std::optional<QString>(value.toString()) : std::nullopt;
    }

    void setString(const QString &key, const QString &value) override {
        settings_.setValue(key, value);
        commit();
    }

    void remove(const QString &key) override {
        settings_.remove(key);
        commit();
    }

private:
    // Written at once, so a failure reaches the caller instead of vanishing at exit.
    void commit() {
        // sync() reports no error by itself, so status() is read right after it to detect the
        // failed write.
        settings_.sync();
        if (settings_.status() != QSettings::NoError) {
            throw PreferencesError("the preferences file cannot be written: " + settings_.fileName().toStdString());
        }
    }

    mutable QSettings settings_{QSettings::IniFormat, QSettings::UserScope, QStringLiteral("velmora"),
                                QStringLiteral("preferences")};
};

}  // namespace

std::shared_ptr<PreferencesStore> PreferencesStore::system() {
    // Built on the first call, and that same instance is handed to every later caller.
    static const auto store = std::make_shared<SettingsPreferencesStore>();
    return store;
}

std::optional<QString> MemoryPreferencesStore::getString(const QString &key) const {
    check();
    const auto it = values_.constFind(key);
    return it != values_.constEnd() ? std::optional<QString>(*it) : std::nullopt;
}

void MemoryPreferencesStore::setString(const QString &key, const QString &value) {
    check();
    values_.insert(key, value);
}

void MemoryPreferencesStore::remove(const QString &key) {
    check();
    values_.remove(key);
}

// Reads are checked too, so a failing store also makes getString throw.
void MemoryPreferencesStore::check() const {
    if (failing) {
        throw PreferencesError("preferences unavailable");
    }
}
