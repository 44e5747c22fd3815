#pragma once

#include "realtime/proto/client_protocol.pb.h"
#include "realtime/types.h"

#include <string>

namespace realtime {

inline QString fromWire(const std::string &text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}
inline QByteArray bytesFromWire(const std::string &bytes) {
    return QByteArray(bytes.data(), qsizetype(bytes.size()));
}
inline std::string toWire(const QString &text) {
    return text.toStdString();
}

inline Error fromWire(const wire::Error &error) {
    return Error{error.code(), fromWire(error.message()), error.temporary()};
}

inline ClientInfo fromWire(const wire::ClientInfo &info) {
    return ClientInfo{fromWire(info.user()), fromWire(info.client()), bytesFromWire(info.conn_info()),
                      bytesFromWire(info.chan_info())};
}

inline Publication fromWire(const wire::Publication &publication) {
    Publication out;
    out.data = bytesFromWire(publication.data());
    if (publication.has_info()) {
        out.info = fromWire(publication.info());
    }
    out.offset = publication.offset();
    for (const auto &[key, value] : publication.tags()) {
        out.tags.insert(fromWire(key), fromWire(value));
    }
    return out;
}

}  // namespace realtime
