/*
 * Builds the picker's catalog from emoji-test text in one pass. "# group:" headers open
 * categories, and each data line is parsed into its text and name. Lines the display cannot draw
 * are dropped, and single skin-tone lines attach to the base entry already seen, found through a
 * name index. Afterwards incomplete tone sets are cleared and empty categories removed. system()
 * caches the system list filtered by the emoji font, and search scans the finished catalog.
 */
#include "ui/emoji/emoji_catalog.h"

#include <QFile>
#include <QFontMetrics>
#include <QHash>

#include "ui/emoji/emoji_font.h"

namespace {

// The skin-tone name suffixes, light to dark.
const QStringList &toneSuffixes() {
    static const QStringList suffixes{QStringLiteral(": light skin tone"), QStringLiteral(": medium-light skin tone"),
                                      QStringLiteral(": medium skin tone"), QStringLiteral(": medium-dark skin tone"),
                                      QStringLiteral(": dark skin tone")};
    return suffixes;
}

struct Line {
    QString text;
    QString name;
};

// "1F44B 1F3FB ; fully-qualified # 👋🏻 E1.0 waving hand: light skin tone"
std::optional<Line> parseLine(QStringView line) {
    // A data line needs a ';' with a '#' after it, and the status between them must be exactly
    // "fully-qualified"; any other status drops the line.
    const qsizetype semicolon = line.indexOf(u';');
    const qsizetype hash = line.indexOf(u'#');
    if (semicolon < 0 || hash < semicolon) {
        return std::nullopt;
    }
    if (line.mid(semicolon + 1, hash - semicolon - 1).trimmed() != u"fully-qualified") {
        return std::nullopt;
    }
    QString text;
    // Each hex field is one code point, so "1F44B 1F3FB" gives two. A field that is not hex, or is
    // above 0x10FFFF, rejects the whole line.
    for (QStringView point : line.left(semicolon).split(u' ', Qt::SkipEmptyParts)) {
        bool ok = false;
        const uint value = point.toUInt(&ok, 16);
        if (!ok || value > 0x10FFFF) {
            return std::nullopt;
        }
        const char32_t code = value;
        text += QString::fromUcs4(&code, 1);
    }
    // After the hash: the emoji, its version ("E1.0") and its name.
    const QStringView comment = line.mid(hash + 1).trimmed();
    const qsizetype version = comment.indexOf(QStringLiteral(" E"));
    if (text.isEmpty() || version < 0) {
        return std::nullopt;
    }
    // The name starts after the first space past the " E" version marker: "👋🏻 E1.0 waving hand:
    // light skin tone" yields "waving hand: light skin tone".
    const qsizetype nameStart = comment.indexOf(u' ', version + 2);
    if (nameStart < 0) {
        return std::nullopt;
    }
    return Line{text, comment.mid(nameStart + 1).trimmed().toString()};
}

}  // namespace

EmojiCatalog EmojiCatalog::fromFile(const QString &path, const std::function<bool(const QString &)> &supported) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return {};
    }
    return fromText(QString::fromUtf8(file.readAll()), supported);
}

EmojiCatalog EmojiCatalog::fromText(const QString &text, const std::function<bool(const QString &)> &supported) {
    EmojiCatalog catalog;
    EmojiCategory *current = nullptr;
    // Holds indices, not pointers, because appending categories can move them.
    QHash<QString, std::pair<int, int>> byName;  // base name → category and emoji index
    for (QStringView line : QStringView(text).split(u'\n')) {
        line = line.trimmed();
        if (line.startsWith(u"# group:")) {
            const QString group = line.mid(8).trimmed().toString();
            // Component lines are skipped until the next group, since current is null; lines
            // before the first group are skipped the same way.
            if (group == u"Component") {
                current = nullptr;
                continue;
            }
            catalog.categories_.append(EmojiCategory{group, {}});
            current = &catalog.categories_.last();
            continue;
        }
        if (current == nullptr || line.isEmpty() || line.startsWith(u'#')) {
            continue;
        }
        const std::optional<Line> parsed = parseLine(line);
        if (!parsed || (supported && !supported(parsed->text))) {
            continue;
        }
        // A single skin tone folds into its base emoji; combinations of two tones are left out.
        bool variant = false;
        // "waving hand: light skin tone" strips to the base "waving hand". The tone is attached
        // only when that base appeared earlier, and tones are kept in file order.
        for (const QString &suffix : toneSuffixes()) {
            if (parsed->name.endsWith(suffix)) {
                variant = true;
                const QString base = parsed->name.left(parsed->name.size() - suffix.size());
                if (const auto found = byName.find(base); found != byName.end()) {
                    catalog.categories_[found->first].emojis[found->second].skinTones.append(parsed->text);
                }
                break;
            }
        }
        // Tone variants and any other name holding " skin tone", such as two-tone combinations,
        // are neither entries nor indexed.
        if (variant || parsed->name.contains(QStringLiteral(" skin tone"))) {
            continue;
        }
        // The indices are recorded before the append: current is always the last category, and the
        // emoji count before appending is the new entry's index.
        byName.insert(parsed->name, {int(catalog.categories_.size() - 1), int(current->emojis.size())});
        current->emojis.append(EmojiEntry{parsed->text, parsed->name, {}});
    }
    // Only a full set of five tones is offered.
    for (EmojiCategory &category : catalog.categories_) {
        for (EmojiEntry &entry : category.emojis) {
            if (entry.skinTones.size() != toneSuffixes().size()) {
                entry.skinTones.clear();
            }
        }
    }
    // Removes categories whose every line was unsupported or skipped.
    catalog.categories_.removeIf([](const EmojiCategory &category) { return category.emojis.isEmpty(); });
    return catalog;
}

const EmojiCatalog &EmojiCatalog::system() {
    // A function-local static is initialised once, and C++ makes that initialisation thread-safe.
    static const EmojiCatalog catalog = [] {
        const QFontMetrics metrics(EmojiFont::font(28));
        return fromFile(QString::fromLatin1(systemListPath), [&metrics](const QString &text) {
            // The font draws the sequence when it has its first code point.
            return metrics.inFontUcs4(text.toUcs4().value(0));
        });
    }();
    return catalog;
}

// The query is lowercased and split on spaces, so "hand wav" finds "waving hand". A blank query
// returns nothing, and scanning stops after `limit` matches.
QList<EmojiEntry> EmojiCatalog::search(const QString &query, int limit) const {
    QList<EmojiEntry> found;
    const QStringList words = query.toLower().split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty()) {
        return found;
    }
    for (const EmojiCategory &category : categories_) {
        for (const EmojiEntry &entry : category.emojis) {
            const bool matches = std::all_of(words.begin(), words.end(), [&](const QString &word) {
                return entry.name.contains(word, Qt::CaseInsensitive);
            });
            if (matches) {
                found.append(entry);
                if (found.size() >= limit) {
                    return found;
                }
            }
        }
    }
    return found;
}
