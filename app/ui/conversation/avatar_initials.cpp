#include "ui/conversation/avatar_initials.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

namespace AvatarInitials {

namespace {

QString firstGrapheme(const QString &text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    const qsizetype end = finder.toNextBoundary();
    return end <= 0 ? text : text.left(end);
}

}  // namespace

QString firstLetter(const QString &name) {
    const QString trimmed = name.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("?") : firstGrapheme(trimmed).toUpper();
}

QString initials(const QString &name) {
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList words = name.trimmed().split(blanks, Qt::SkipEmptyParts);
    if (words.isEmpty()) {
        return QStringLiteral("?");
    }
    QString result = firstGrapheme(words[0]);
    if (words.size() > 1) {
        result += firstGrapheme(words[1]);
    }
    return result.toUpper();
}

}  // namespace AvatarInitials
