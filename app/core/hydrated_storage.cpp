#include "core/hydrated_storage.h"

std::shared_ptr<HydratedStorage> &HydratedStorage::slot() {
    static std::shared_ptr<HydratedStorage> storage;
    return storage;
}

HydratedStorage *HydratedStorage::instance() { return slot().get(); }

void HydratedStorage::setInstance(std::shared_ptr<HydratedStorage> storage) { slot() = std::move(storage); }

QJsonValue InMemoryHydratedStorage::read(const QString &key) const {
    return values_.value(key, QJsonValue(QJsonValue::Undefined));
}

QCoro::Task<void> InMemoryHydratedStorage::write(const QString &key, const QJsonValue &value) {
    values_.insert(key, value);
    co_return;
}

QCoro::Task<void> InMemoryHydratedStorage::remove(const QString &key) {
    values_.remove(key);
    co_return;
}

QCoro::Task<void> InMemoryHydratedStorage::clear() {
    values_.clear();
    co_return;
}
