#pragma once

#include <QList>
#include <QMetaType>
#include <QPair>
#include <QVariant>

namespace engine {

// A map whose keys are not all strings, kept in wire order. Maps with only string keys decode to QVariantMap;
// EncodableMap also encodes string-keyed maps when the key order on the wire matters.
struct EncodableMap {
    QList<QPair<QVariant, QVariant>> entries;

    void insert(const QVariant &key, const QVariant &value) { entries.append({key, value}); }
    qsizetype size() const { return entries.size(); }
    bool isEmpty() const { return entries.isEmpty(); }
    // The value of the first entry whose key equals `key`, or an invalid QVariant.
    QVariant value(const QVariant &key) const;

    friend bool operator==(const EncodableMap &a, const EncodableMap &b) { return a.entries == b.entries; }
    friend bool operator!=(const EncodableMap &a, const EncodableMap &b) { return !(a == b); }
};

}  // namespace engine

Q_DECLARE_METATYPE(engine::EncodableMap)
