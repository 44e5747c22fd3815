#include <QHash>
#include <QStringList>

#include "engine/codec_io.h"
#include "engine/standard_codec.h"

namespace engine {

QVariant EncodableMap::value(const QVariant &key) const {
    for (const auto &[k, v] : entries) {
        if (k == key)
            return v;
    }
    return {};
}

namespace detail {

bool Writer::value(const QVariant &value) {
    const QMetaType type = value.metaType();
    switch (type.id()) {
        case QMetaType::UnknownType:
        case QMetaType::Nullptr:
        case QMetaType::Void:
            byte(typeNull);
            return true;
        case QMetaType::Bool:
            byte(value.toBool() ? typeTrue : typeFalse);
            return true;
        case QMetaType::Int:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
            byte(typeInt32);
            number<qint32>(value.toInt());
            return true;
        case QMetaType::LongLong:
        case QMetaType::Long:
        case QMetaType::UInt:
            byte(typeInt64);
            number<qint64>(value.toLongLong());
            return true;
        case QMetaType::ULong:
        case QMetaType::ULongLong: {
            const qulonglong unsignedValue = value.toULongLong();
            if (unsignedValue > qulonglong(std::numeric_limits<qint64>::max())) {
                error = QStringLiteral("an unsigned integer above the int64 range");
                return false;
            }
            byte(typeInt64);
            number<qint64>(qint64(unsignedValue));
            return true;
        }
        case QMetaType::Double:
        case QMetaType::Float:
            byte(typeFloat64);
            align(8);
            number<double>(value.toDouble());
            return true;
        case QMetaType::QString: {
            const QByteArray data = value.toString().toUtf8();
            if (tooLarge(data.size()))
                return false;
            utf8(typeString, data);
            return true;
        }
        case QMetaType::QByteArray: {
            const QByteArray data = value.toByteArray();
            if (tooLarge(data.size()))
                return false;
            utf8(typeUint8List, data);
            return true;
        }
        case QMetaType::QStringList: {
            const QStringList list = value.toStringList();
            byte(typeList);
            size(list.size());
            for (const QString &item : list) {
                if (!this->value(item))
                    return false;
            }
            return true;
        }
        case QMetaType::QVariantList: {
            const QVariantList list = value.toList();
            if (tooLarge(list.size()))
                return false;
            byte(typeList);
            size(list.size());
            for (const QVariant &item : list) {
                if (!this->value(item))
                    return false;
            }
            return true;
        }
        case QMetaType::QVariantMap: {
            byte(typeMap);
            return entries(value.toMap());
        }
        case QMetaType::QVariantHash: {
            byte(typeMap);
            return entries(value.toHash());
        }
        default:
            break;
    }
    if (type == QMetaType::fromType<QList<qint32>>()) {
        array(typeInt32List, value.value<QList<qint32>>());
        return true;
    }
    if (type == QMetaType::fromType<QList<qint64>>()) {
        array(typeInt64List, value.value<QList<qint64>>());
        return true;
    }
    if (type == QMetaType::fromType<QList<double>>()) {
        array(typeFloat64List, value.value<QList<double>>());
        return true;
    }
    if (type == QMetaType::fromType<QList<float>>()) {
        array(typeFloat32List, value.value<QList<float>>());
        return true;
    }
    if (type == QMetaType::fromType<EncodableMap>()) {
        const EncodableMap map = value.value<EncodableMap>();
        byte(typeMap);
        size(map.size());
        for (const auto &[key, item] : map.entries) {
            if (!this->value(key) || !this->value(item))
                return false;
        }
        return true;
    }
    error = QStringLiteral("no encoding for a value of type %1").arg(QString::fromLatin1(type.name()));
    return false;
}

bool Reader::value(QVariant *out, int depth) {
    if (depth > StandardMessageCodec::maxDepth)
        return fail(QStringLiteral("values nested too deeply"));
    quint8 type;
    if (!byte(&type))
        return false;
    switch (type) {
        case typeNull:
            *out = QVariant();
            return true;
        case typeTrue:
        case typeFalse:
            *out = QVariant(type == typeTrue);
            return true;
        case typeInt32: {
            qint32 value;
            if (!number(&value))
                return false;
            *out = QVariant(int(value));
            return true;
        }
        case typeInt64: {
            qint64 value;
            if (!number(&value))
                return false;
            *out = QVariant(qlonglong(value));
            return true;
        }
        case typeFloat64: {
            double value;
            if (!align(8) || !number(&value))
                return false;
            *out = QVariant(value);
            return true;
        }
        case typeLargeInt:
        case typeString: {
            QByteArray data;
            if (!utf8(&data))
                return false;
            *out = QVariant(QString::fromUtf8(data));
            return true;
        }
        case typeUint8List: {
            QByteArray data;
            if (!utf8(&data))
                return false;
            *out = QVariant(data);
            return true;
        }
        case typeInt32List:
            return array<qint32>(out);
        case typeInt64List:
            return array<qint64>(out);
        case typeFloat64List:
            return array<double>(out);
        case typeFloat32List:
            return array<float>(out);
        case typeList: {
            qsizetype count;
            if (!size(&count))
                return false;
            if (count > remaining())  // every value takes at least one byte
                return fail(QStringLiteral("list longer than the message"));
            QVariantList list;
            list.reserve(count);
            for (qsizetype i = 0; i < count; ++i) {
                QVariant item;
                if (!value(&item, depth + 1))
                    return false;
                list.append(std::move(item));
            }
            *out = QVariant(list);
            return true;
        }
        case typeMap:
            return map(out, depth);
        default:
            --m_pos;
            return fail(QStringLiteral("unknown type %1").arg(type));
    }
}

bool Reader::map(QVariant *out, int depth) {
    qsizetype count;
    if (!size(&count))
        return false;
    if (count > remaining() / 2)  // every entry takes at least two bytes
        return fail(QStringLiteral("map longer than the message"));
    EncodableMap entries;
    entries.entries.reserve(count);
    bool stringKeys = true;
    for (qsizetype i = 0; i < count; ++i) {
        QVariant key;
        QVariant item;
        if (!value(&key, depth + 1) || !value(&item, depth + 1))
            return false;
        stringKeys = stringKeys && key.metaType() == QMetaType::fromType<QString>();
        entries.insert(std::move(key), std::move(item));
    }
    if (!stringKeys) {
        *out = QVariant::fromValue(std::move(entries));
        return true;
    }
    QVariantMap map;
    for (const auto &[key, item] : entries.entries)
        map.insert(key.toString(), item);  // a repeated key keeps its last value
    *out = QVariant(map);
    return true;
}

}  // namespace detail

using detail::Reader;
using detail::Writer;

std::optional<QByteArray> StandardMessageCodec::encodeMessage(const QVariant &value, QString *error) {
    Writer writer;
    if (!writer.value(value)) {
        if (error)
            *error = writer.error;
        return std::nullopt;
    }
    return writer.bytes;
}

std::optional<QVariant> StandardMessageCodec::decodeMessage(const QByteArray &message, QString *error) {
    if (message.isEmpty())
        return QVariant();
    Reader reader(message);
    QVariant value;
    if (!reader.value(&value, 0) || (!reader.atEnd() && !reader.fail(QStringLiteral("bytes after the value")))) {
        if (error)
            *error = reader.error;
        return std::nullopt;
    }
    return value;
}

}  // namespace engine
