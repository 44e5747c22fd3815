#include "ui/conversation/avatar_initials.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

#include "utils/graphemes.h"

namespace AvatarInitials {

namespace {

QString firstGrapheme(const QString &text) {
    return text.left(Graphemes::next(text, 0));
}

bool isPunctuation(char32_t c) {
    switch (QChar::category(c)) {
        case QChar::Punctuation_Connector:
        case QChar::Punctuation_Dash:
        case QChar::Punctuation_Open:
        case QChar::Punctuation_Close:
        case QChar::Punctuation_InitialQuote:
        case QChar::Punctuation_FinalQuote:
        case QChar::Punctuation_Other:
            return true;
        default:
            return false;
    }
}

// Brackets and quotation marks that open a word ("(Support)", "«Max»", "'Jo'").
bool opensAWord(char32_t c) {
    switch (QChar::category(c)) {
        case QChar::Punctuation_Open:
        case QChar::Punctuation_InitialQuote:
        case QChar::Punctuation_FinalQuote:
            return true;
        default:
            return c == U'"' || c == U'\'';
    }
}

char32_t firstCodePoint(const QString &text) {
    return text.isEmpty() ? 0 : text.toUcs4().constFirst();
}

// The grapheme a word is known by: past the brackets and quotes that open it; none for a
// word of punctuation alone ("-", "&", "…"). Other marks ("#7") and emoji count.
QString initialOf(const QString &word) {
    const QList<uint> codePoints = word.toUcs4();
    if (std::all_of(codePoints.begin(), codePoints.end(), [](uint c) { return isPunctuation(c); })) {
        return QString();
    }
    QString rest = word;
    while (!rest.isEmpty() && opensAWord(firstCodePoint(rest))) {
        rest = rest.mid(firstGrapheme(rest).size());
    }
    return rest.isEmpty() ? QString() : firstGrapheme(rest);
}

QStringList initialsOfWords(const QString &name) {
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QStringList found;
    for (const QString &word : name.trimmed().split(blanks, Qt::SkipEmptyParts)) {
        const QString initial = initialOf(word);
        if (!initial.isEmpty()) {
            found.append(initial);
        }
    }
    return found;
}

}  // namespace

QString firstLetter(const QString &name) {
    // Most names start with a plain letter or digit: their first word's initial is that
    // character, upper-cased, unless a combining mark or the like follows it. Those are
    // read without splitting the name into words.
    qsizetype start = 0;
    while (start < name.size() && name[start].isSpace()) {
        ++start;
    }
    if (start < name.size()) {
        const char16_t first = name[start].unicode();
        const bool plain = first < 0x80 && ((first >= u'a' && first <= u'z') || (first >= u'A' && first <= u'Z') ||
                                            (first >= u'0' && first <= u'9'));
        if (plain && (start + 1 == name.size() || name[start + 1].unicode() < 0x80)) {
            return QString(QChar(first).toUpper());
        }
    }
    const QStringList found = initialsOfWords(name);
    if (!found.isEmpty()) {
        return found.first().toUpper();
    }
    // Punctuation alone still shows what was written.
    const QString trimmed = name.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("?") : firstGrapheme(trimmed).toUpper();
}

QString initials(const QString &name) {
    const QStringList found = initialsOfWords(name);
    if (found.isEmpty()) {
        const QString trimmed = name.trimmed();
        return trimmed.isEmpty() ? QStringLiteral("?") : firstGrapheme(trimmed).toUpper();
    }
    return (found.size() > 1 ? found[0] + found[1] : found[0]).toUpper();
}

}  // namespace AvatarInitials
