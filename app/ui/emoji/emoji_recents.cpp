/*
 * Loads the recent emoji from the preferences once, at construction, and writes the whole list
 * back as compact JSON after each pick. A missing store, or one that fails to read or write,
 * leaves the list in memory only.
 */
#include "ui/emoji/emoji_recents.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "data/preferences/preferences_store.h"

EmojiRecents::EmojiRecents(std::shared_ptr<PreferencesStore> store) : store_(std::move(store)) {
    if (!store_) {
        return;
    }
    try {
        const std::optional<QString> stored = store_->getString(QString::fromLatin1(preferenceKey));
        if (!stored) {
            return;
        }
        // Text that is not a JSON array reads as an empty list. An entry that is not a string
        // turns into an empty string and is skipped.
        for (const QJsonValue &value : QJsonDocument::fromJson(stored->toUtf8()).array()) {
            const QString emoji = value.toString();
            // Only short texts: the file may have been edited by hand.
            if (!emoji.isEmpty() && emoji.size() <= 32 && !emojis_.contains(emoji) && emojis_.size() < limit) {
                emojis_.append(emoji);
            }
        }
    } catch (const PreferencesError &) {
        // A failed read starts from an empty list, not a partly filled one.
        emojis_.clear();
    }
}

void EmojiRecents::add(const QString &emoji) {
    if (emoji.isEmpty()) {
        return;
    }
    // Removing before prepending keeps each emoji once. For example, [a, b, c] plus b gives [b, a,
    // c].
    emojis_.removeAll(emoji);
    emojis_.prepend(emoji);
    // A prepend adds one item, so at most one is dropped, unless the list was already past the
    // limit.
    while (emojis_.size() > limit) {
        emojis_.removeLast();
    }
    if (!store_) {
        return;
    }
    try {
        store_->setString(
            QString::fromLatin1(preferenceKey),
            QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(emojis_)).toJson(QJsonDocument::Compact)));
    } catch (const PreferencesError &) {
        // Kept for this session; the next pick tries again.
    }
}
