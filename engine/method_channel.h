#pragma once

#include <qcoro/qcorotask.h>
#include <QObject>
#include <QString>
#include <QVariant>
#include <atomic>
#include <functional>
#include <memory>

#include "engine/binary_messenger.h"
#include "engine/method_types.h"

namespace engine {

// Handed to a method handler: answer exactly once, from any thread. Destroyed without an answer, it
// answers the error "NO_REPLY". A second answer is ignored with a warning.
class MethodResult {
public:
    explicit MethodResult(BinaryReply reply);
    virtual ~MethodResult();
    MethodResult(const MethodResult &) = delete;
    MethodResult &operator=(const MethodResult &) = delete;

    // For tests of handlers: a result whose answer is encoded, decoded and handed to `onResponse`.
    static std::unique_ptr<MethodResult> capture(std::function<void(const MethodResponse &)> onResponse);

    void success(const QVariant &value = {});
    void error(const QString &code, const QString &message = {}, const QVariant &details = {});
    void notImplemented();
    void respond(const MethodResponse &response);

    bool isAnswered() const { return m_answered.load(); }

private:
    bool claim();

    BinaryReply m_reply;
    std::atomic_bool m_answered{false};
};

// A named channel of method calls in the standard method encoding.
class MethodChannel : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const MethodCall &call, std::unique_ptr<MethodResult> result)>;

    MethodChannel(BinaryMessenger *messenger, const QString &name, QObject *parent = nullptr);
    ~MethodChannel() override;

    const QString &name() const { return m_name; }
    BinaryMessenger *messenger() const { return m_messenger; }

    // Resumes on the calling thread. Never throws: failures of this layer come back as error responses
    // (see errors:: in method_types.h); a missing handler comes back as not-implemented.
    // The channel object may be destroyed while the call is in flight.
    QCoro::Task<MethodResponse> invokeMethod(const QString &method, const QVariant &arguments = {});

    // The handler runs on the messenger's handler thread; an empty handler removes it. The registration
    // outlives this object (see BinaryMessenger).
    void setMethodCallHandler(Handler handler);

private:
    BinaryMessenger *m_messenger;
    QString m_name;
};

}  // namespace engine
