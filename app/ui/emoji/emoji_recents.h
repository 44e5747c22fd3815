#pragma once

#include <QStringList>

#include <memory>

class PreferencesStore;

// The emoji picked last, newest first, at most 28, kept in the preferences so they
// survive a restart. A store that cannot be read or written leaves the list in memory.
class EmojiRecents {
public:
    static constexpr int limit = 28;
    static constexpr const char *preferenceKey = "emoji_recents";

    explicit EmojiRecents(std::shared_ptr<PreferencesStore> store);

    const QStringList &emojis() const { return emojis_; }
    // Moves (or puts) the emoji to the front and stores the list.
    void add(const QString &emoji);

private:
    std::shared_ptr<PreferencesStore> store_;
    QStringList emojis_;
};
