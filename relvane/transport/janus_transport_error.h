#pragma once

#include <QString>

#include <stdexcept>

namespace relvane {

// Why a gateway request could not get its reply.
class JanusTransportError : public std::runtime_error {
public:
    enum class Kind { NotConnected, TimedOut, ConnectionLost, Disposed, WriteFailed };

    JanusTransportError(Kind kind, const QString &message) : std::runtime_error(message.toStdString()), kind_(kind) {}

    Kind kind() const { return kind_; }
    QString message() const { return QString::fromUtf8(what()); }

private:
    Kind kind_;
};

}  // namespace relvane
