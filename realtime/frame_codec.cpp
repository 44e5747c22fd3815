#include "realtime/frame_codec.h"

#include <cstdint>

namespace realtime::frame {

namespace {

void appendVarint(QByteArray &out, quint64 value) {
    char buffer[10];
    int n = 0;
    do {
        auto byte = static_cast<quint8>(value & 0x7F);
        value >>= 7;
        if (value != 0) {
            byte |= 0x80;
        }
        buffer[n++] = static_cast<char>(byte);
    } while (value != 0);
    out.append(buffer, n);
}

// Reads a varint of at most 32 significant bits (no message is larger than 2 GiB).
bool readLength(const char *&cursor, const char *end, quint64 &value) {
    value = 0;
    for (int shift = 0; shift < 35; shift += 7) {
        if (cursor == end) {
            return false;
        }
        const auto byte = static_cast<quint8>(*cursor++);
        value |= quint64(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) {
            return value <= quint64(INT32_MAX);
        }
    }
    return false;
}

}  // namespace

void append(QByteArray &frame, const google::protobuf::MessageLite &message) {
    const std::size_t size = message.ByteSizeLong();
    appendVarint(frame, size);
    const qsizetype offset = frame.size();
    frame.resize(offset + qsizetype(size));
    message.SerializeWithCachedSizesToArray(reinterpret_cast<quint8 *>(frame.data() + offset));
}

void appendEmpty(QByteArray &frame) {
    frame.append('\0');
}

bool split(QByteArrayView frame, std::vector<Slice> &out) {
    out.clear();
    const char *cursor = frame.data();
    const char *end = cursor + frame.size();
    if (cursor == end) {
        return false;
    }
    while (cursor != end) {
        quint64 length = 0;
        if (!readLength(cursor, end, length) || length > quint64(end - cursor)) {
            return false;
        }
        out.push_back(Slice{cursor, int(length)});
        cursor += length;
    }
    return true;
}

}  // namespace realtime::frame
