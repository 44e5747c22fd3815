#pragma once

// The byte-level reader and writer behind the standard codecs; not part of the public interface.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>
#include <QtEndian>
#include <limits>

namespace engine::detail {

enum Type : quint8 {
    typeNull = 0,
    typeTrue = 1,
    typeFalse = 2,
    typeInt32 = 3,
    typeInt64 = 4,
    typeLargeInt = 5,
    typeFloat64 = 6,
    typeString = 7,
    typeUint8List = 8,
    typeInt32List = 9,
    typeInt64List = 10,
    typeFloat64List = 11,
    typeList = 12,
    typeMap = 13,
    typeFloat32List = 14,
};

class Writer {
public:
    QByteArray bytes;
    QString error;

    void byte(quint8 value) { bytes.append(char(value)); }
    template <typename T>
    void number(T value) {
        char raw[sizeof(T)];
        qToLittleEndian(value, raw);
        bytes.append(raw, sizeof(T));
    }
    void size(qsizetype value) {
        if (value < 254) {
            byte(quint8(value));
        } else if (value <= 0xffff) {
            byte(254);
            number<quint16>(quint16(value));
        } else {
            byte(255);
            number<quint32>(quint32(value));
        }
    }
    // Alignment counts from the start of the message.
    void align(int alignment) {
        while (bytes.size() % alignment != 0) byte(0);
    }
    template <typename T>
    void array(Type type, const QList<T> &values) {
        byte(type);
        size(values.size());
        align(sizeof(T));
        for (T value : values) number<T>(value);
    }
    void utf8(Type type, const QByteArray &data) {
        byte(type);
        size(data.size());
        bytes.append(data);
    }

    bool value(const QVariant &value);

private:
    bool entries(const auto &map) {
        size(map.size());
        for (auto it = map.begin(); it != map.end(); ++it) {
            if (!value(it.key()) || !value(it.value()))
                return false;
        }
        return true;
    }
    bool tooLarge(qsizetype count) {
        if (count <= qsizetype(std::numeric_limits<quint32>::max()))
            return false;
        error = QStringLiteral("a value is too large for the encoding");
        return true;
    }
};

class Reader {
public:
    explicit Reader(const QByteArray &bytes) : m_data(bytes.constData()), m_size(bytes.size()) {}

    QString error;

    bool atEnd() const { return m_pos == m_size; }
    qsizetype remaining() const { return m_size - m_pos; }

    bool fail(const QString &why) {
        if (error.isEmpty())
            error = QStringLiteral("%1 at byte %2").arg(why).arg(m_pos);
        return false;
    }
    bool take(qsizetype count, const char **out) {
        if (count < 0 || count > remaining())
            return fail(QStringLiteral("message truncated"));
        *out = m_data + m_pos;
        m_pos += count;
        return true;
    }
    bool byte(quint8 *out) {
        const char *raw = nullptr;
        if (!take(1, &raw))
            return false;
        *out = quint8(*raw);
        return true;
    }
    template <typename T>
    bool number(T *out) {
        const char *raw = nullptr;
        if (!take(sizeof(T), &raw))
            return false;
        *out = qFromLittleEndian<T>(raw);
        return true;
    }
    bool size(qsizetype *out) {
        quint8 first;
        if (!byte(&first))
            return false;
        if (first < 254) {
            *out = first;
        } else if (first == 254) {
            quint16 value;
            if (!number(&value))
                return false;
            *out = value;
        } else {
            quint32 value;
            if (!number(&value))
                return false;
            *out = qsizetype(value);
        }
        return true;
    }
    bool align(int alignment) {
        const qsizetype padding = (alignment - m_pos % alignment) % alignment;
        const char *ignored;
        return take(padding, &ignored);
    }
    template <typename T>
    bool array(QVariant *out) {
        qsizetype count;
        if (!size(&count) || !align(sizeof(T)))
            return false;
        if (count > remaining() / qsizetype(sizeof(T)))
            return fail(QStringLiteral("array longer than the message"));
        QList<T> values(count);
        for (T &value : values) number(&value);
        *out = QVariant::fromValue(values);
        return true;
    }
    bool utf8(QByteArray *out) {
        qsizetype count;
        const char *raw = nullptr;
        if (!size(&count) || !take(count, &raw))
            return false;
        *out = QByteArray(raw, count);
        return true;
    }

    bool value(QVariant *out, int depth);

private:
    bool map(QVariant *out, int depth);

    const char *m_data;
    qsizetype m_size;
    qsizetype m_pos = 0;
};

}  // namespace engine::detail
