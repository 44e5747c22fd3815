#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// One emoji of the picker: the text it inserts, its English name, and its five skin-tone
// variants (light to dark) when it has them.
struct EmojiEntry {
    QString text;
    QString name;
    QStringList skinTones;
};

struct EmojiCategory {
    QString name;  // the group's English name, as the emoji list names it
    QList<EmojiEntry> emojis;
};

// The emoji of the picker by category, read from the Unicode emoji test list that the
// system's unicode-data package installs. Only fully qualified emoji are taken; skin-tone
// variants are folded into their base emoji; the "Component" group is left out.
class EmojiCatalog {
public:
    static constexpr const char *systemListPath = "/usr/share/unicode/emoji/emoji-test.txt";

    // Parses a list in the emoji test format; `supported` (when given) drops emoji the
    // display cannot draw. Empty when the file cannot be read.
    static EmojiCatalog fromFile(const QString &path, const std::function<bool(const QString &)> &supported = {});
    static EmojiCatalog fromText(const QString &text, const std::function<bool(const QString &)> &supported = {});
    // The system list, read once, keeping what the colour emoji font draws.
    static const EmojiCatalog &system();

    const QList<EmojiCategory> &categories() const { return categories_; }
    bool isEmpty() const { return categories_.isEmpty(); }
    // Emoji whose name holds every word of the query (case ignored), in catalog order.
    QList<EmojiEntry> search(const QString &query, int limit = 200) const;

private:
    QList<EmojiCategory> categories_;
};
