#include "data/downloads/safe_file_name.h"

namespace {

constexpr int kMaxNameBytes = 180;

bool isPortable(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '.' || u == '_' ||
           u == '-';
}

bool isInvisible(QChar c) {
    const QChar::Category category = c.category();
    return category == QChar::Other_Control || category == QChar::Other_Format || c == u'\0';
}

QString portableName(const QString &name) {
    QString safe = name;
    for (QChar &c : safe) {
        if (!isPortable(c)) {
            c = u'_';
        }
    }
    if (safe.isEmpty() || safe == u"." || safe == u"..") {
        safe.prepend(u'_');
    }
    return safe;
}

QString printableName(const QString &name) {
    const qsizetype slash = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    QString kept;
    kept.reserve(name.size());
    for (const QChar c : QStringView(name).mid(slash + 1)) {
        if (!isInvisible(c)) {
            kept.append(c);
        }
    }
    kept = kept.trimmed();
    while (kept.startsWith(u'.')) {
        kept.remove(0, 1);
    }
    kept = kept.trimmed();
    if (kept.isEmpty()) {
        return QStringLiteral("download");
    }
    if (kept.toUtf8().size() > kMaxNameBytes) {
        const qsizetype dot = kept.lastIndexOf(u'.');
        const QString extension = dot > 0 && kept.size() - dot <= 16 ? kept.mid(dot) : QString();
        QString stem = kept.left(kept.size() - extension.size());
        while (!stem.isEmpty() && (stem + extension).toUtf8().size() > kMaxNameBytes) {
            stem.chop(stem.size() >= 2 && stem.at(stem.size() - 1).isLowSurrogate() ? 2 : 1);
        }
        kept = stem + extension;
    }
    return kept;
}

}  // namespace

QString safeFileName(const QString &name, FileNameCharacters characters) {
    return characters == FileNameCharacters::portable ? portableName(name) : printableName(name);
}
