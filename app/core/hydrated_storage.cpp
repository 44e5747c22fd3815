#include "core/hydrated_storage.h"

#include <QCoreApplication>

#include "core/detached.h"

HydratedStorage::HydratedStorage() = default;

// A derived store flushes in its own destructor, while its virtual steps still exist.
HydratedStorage::~HydratedStorage() = default;

std::shared_ptr<HydratedStorage> &HydratedStorage::slot() {
    static std::shared_ptr<HydratedStorage> storage;
    return storage;
}

HydratedStorage *HydratedStorage::instance() {
    return slot().get();
}

void HydratedStorage::setInstance(std::shared_ptr<HydratedStorage> storage) {
    if (HydratedStorage *previous = slot().get(); previous != nullptr && previous != storage.get()) {
        previous->flushPendingWrites();
    }
    slot() = std::move(storage);
}

QJsonValue HydratedStorage::read(const QString &key) const {
    const auto it = pending_.constFind(key);
    return it != pending_.constEnd() ? *it : readStored(key);
}

QCoro::Task<void> HydratedStorage::write(const QString &key, const QJsonValue &value) {
    pending_.remove(key);
    return writeStored(key, value);
}

QCoro::Task<void> HydratedStorage::remove(const QString &key) {
    pending_.remove(key);
    return removeStored(key);
}

QCoro::Task<void> HydratedStorage::clear() {
    pending_.clear();
    return clearStored();
}

void HydratedStorage::writeSoon(const QString &key, QJsonValue value) {
    if (QCoreApplication::instance() == nullptr) {
        startWrite(key, value);  // no event loop to wait for
        return;
    }
    const bool scheduled = !pending_.isEmpty();
    pending_.insert(key, std::move(value));
    if (!turn_) {
        // Made here, on the thread that queues: a store may be opened on a worker thread.
        turn_ = std::make_unique<QObject>();
    }
    if (!scheduled) {
        QMetaObject::invokeMethod(
            turn_.get(), [this] { flushPendingWrites(); }, Qt::QueuedConnection);
    }
}

void HydratedStorage::flushPendingWrite(const QString &key) {
    const auto it = pending_.constFind(key);
    if (it == pending_.constEnd()) {
        return;
    }
    const QJsonValue value = *it;
    pending_.erase(it);
    startWrite(key, value);
}

void HydratedStorage::flushPendingWrites() {
    const QHash<QString, QJsonValue> pending = std::exchange(pending_, {});
    for (auto it = pending.constBegin(); it != pending.constEnd(); ++it) {
        startWrite(it.key(), it.value());
    }
}

void HydratedStorage::startWrite(const QString &key, const QJsonValue &value) {
    Detached::run(writeStored(key, value), key + QStringLiteral(": saving state"));
}

InMemoryHydratedStorage::~InMemoryHydratedStorage() {
    flushPendingWrites();
}

QJsonValue InMemoryHydratedStorage::readStored(const QString &key) const {
    return values_.value(key, QJsonValue(QJsonValue::Undefined));
}

QCoro::Task<void> InMemoryHydratedStorage::writeStored(const QString &key, const QJsonValue &value) {
    values_.insert(key, value);
    co_return;
}

QCoro::Task<void> InMemoryHydratedStorage::removeStored(const QString &key) {
    values_.remove(key);
    co_return;
}

QCoro::Task<void> InMemoryHydratedStorage::clearStored() {
    values_.clear();
    co_return;
}
