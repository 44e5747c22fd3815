#pragma once

#include <QCoro/QCoroTask>
#include <QJsonValue>
#include <QString>

#include <memory>

// Key-value storage behind the persisted state holders. Reads are served from
// memory; writes complete asynchronously.
class HydratedStorage {
public:
    virtual ~HydratedStorage() = default;

    virtual QJsonValue read(const QString &key) const = 0;
    virtual QCoro::Task<void> write(const QString &key, const QJsonValue &value) = 0;
    virtual QCoro::Task<void> remove(const QString &key) = 0;
    virtual QCoro::Task<void> clear() = 0;

    // The storage every persisted state holder uses; absent until start-up installs one.
    static HydratedStorage *instance();
    static void setInstance(std::shared_ptr<HydratedStorage> storage);

private:
    static std::shared_ptr<HydratedStorage> &slot();
};

class InMemoryHydratedStorage final : public HydratedStorage {
public:
    QJsonValue read(const QString &key) const override;
    QCoro::Task<void> write(const QString &key, const QJsonValue &value) override;
    QCoro::Task<void> remove(const QString &key) override;
    QCoro::Task<void> clear() override;

private:
    QHash<QString, QJsonValue> values_;
};
