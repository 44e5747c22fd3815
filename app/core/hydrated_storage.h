#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QJsonValue>
#include <QObject>
#include <QString>

#include <memory>

// Key-value storage behind the persisted state holders. Reads are served from
// memory; writes complete asynchronously.
//
// A holder's state changes go through writeSoon(): they reach the store once per
// event-loop turn, the last value of each key winning. Reads see those values at once,
// and a direct write, remove or clear of a key supersedes its queued value. Queued
// values are written when the store is replaced or closed (setInstance) and when the
// holder that queued them closes (flushPendingWrite).
class HydratedStorage {
public:
    HydratedStorage();
    virtual ~HydratedStorage();
    HydratedStorage(const HydratedStorage &) = delete;
    HydratedStorage &operator=(const HydratedStorage &) = delete;

    QJsonValue read(const QString &key) const;
    QCoro::Task<void> write(const QString &key, const QJsonValue &value);
    QCoro::Task<void> remove(const QString &key);
    QCoro::Task<void> clear();

    void writeSoon(const QString &key, QJsonValue value);
    void flushPendingWrite(const QString &key);
    void flushPendingWrites();
    bool hasPendingWrites() const { return !pending_.isEmpty(); }

    // The storage every persisted state holder uses; absent until start-up installs one.
    // The storage it replaces writes its queued values first.
    static HydratedStorage *instance();
    static void setInstance(std::shared_ptr<HydratedStorage> storage);

protected:
    virtual QJsonValue readStored(const QString &key) const = 0;
    virtual QCoro::Task<void> writeStored(const QString &key, const QJsonValue &value) = 0;
    virtual QCoro::Task<void> removeStored(const QString &key) = 0;
    virtual QCoro::Task<void> clearStored() = 0;

private:
    void startWrite(const QString &key, const QJsonValue &value);
    static std::shared_ptr<HydratedStorage> &slot();

    QHash<QString, QJsonValue> pending_;
    std::unique_ptr<QObject> turn_;  // receives the end-of-turn flush on the queuing thread; dies with the store
};

class InMemoryHydratedStorage final : public HydratedStorage {
public:
    ~InMemoryHydratedStorage() override;

protected:
    QJsonValue readStored(const QString &key) const override;
    QCoro::Task<void> writeStored(const QString &key, const QJsonValue &value) override;
    QCoro::Task<void> removeStored(const QString &key) override;
    QCoro::Task<void> clearStored() override;

private:
    QHash<QString, QJsonValue> values_;
};
