#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

#include "core/core_log.h"
#include "core/cubit.h"
#include "core/detached.h"
#include "core/hydrated_storage.h"

// A state holder whose state survives restarts: its state is written as JSON under a
// fixed key at most once per event-loop turn (the last state of the turn), and the
// stored value is read back when the holder is built.
// Subclasses call hydrate() at the end of their constructor.
template <typename State>
class HydratedCubit : public Cubit<State> {
public:
    HydratedCubit(QString storageKey, State initial, QObject *parent = nullptr)
        : Cubit<State>(std::move(initial), parent), storageKey_(std::move(storageKey)) {}

    const QString &storageKey() const { return storageKey_; }

    // A closing holder's last state is written now rather than at the end of the turn.
    void close() override {
        if (HydratedStorage *storage = HydratedStorage::instance()) {
            storage->flushPendingWrite(storageKey_);
        }
        Cubit<State>::close();
    }

    virtual std::optional<State> fromJson(const QJsonObject &json) const = 0;
    virtual QJsonObject toJson(const State &state) const = 0;

protected:
    void hydrate() {
        HydratedStorage *storage = HydratedStorage::instance();
        if (storage == nullptr) {
            CoreLog::warning(storageKey_ + QStringLiteral(": no persisted-state store; using defaults"));
            return;
        }
        const QJsonValue stored = storage->read(storageKey_);
        if (stored.isUndefined() || stored.isNull()) {
            return;
        }
        std::optional<State> restored;
        if (stored.isObject()) {
            restored = fromJson(stored.toObject());
        }
        if (!restored) {
            CoreLog::warning(storageKey_ + QStringLiteral(": stored state does not fit; using defaults"));
            return;
        }
        restoring_ = true;
        this->emit(*restored);
        restoring_ = false;
    }

    void onChange(const State &current, const State &next) override {
        Cubit<State>::onChange(current, next);
        if (restoring_) {
            return;
        }
        // Serialised now, while the holder is whole; written at the end of the turn.
        if (HydratedStorage *storage = HydratedStorage::instance()) {
            storage->writeSoon(storageKey_, toJson(next));
        }
    }

private:
    QString storageKey_;
    bool restoring_ = false;
};
