#include "utils/dot_env.h"

#include <QList>

#include "utils/assets.h"

DotEnv &DotEnv::instance() {
    static DotEnv env;
    return env;
}

void DotEnv::load(const QString &assetKey) {
    const auto bytes = Assets::read(assetKey);
    if (!bytes) {
        throw std::runtime_error(("Unable to load asset: " + assetKey).toStdString());
    }
    loadFromText(*bytes);
}

void DotEnv::loadFromText(const QByteArray &text) {
    values_.clear();
    const QList<QByteArray> lines = text.split('\n');
    for (QByteArray line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#')) {
            continue;
        }
        if (line.startsWith("export ")) {
            line = line.mid(7).trimmed();
        }
        const qsizetype eq = line.indexOf('=');
        if (eq <= 0) {
            continue;
        }
        const QString key = QString::fromUtf8(line.left(eq).trimmed());
        QByteArray value = line.mid(eq + 1).trimmed();
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
            value = value.mid(1, value.size() - 2);
        }
        values_.insert(key, QString::fromUtf8(value));
    }
    initialized_ = true;
}

QString DotEnv::get(const QString &key) const {
    if (!initialized_) {
        throw NotInitializedError();
    }
    return values_.value(key);
}

void DotEnv::reset() {
    initialized_ = false;
    values_.clear();
}
