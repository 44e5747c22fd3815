#pragma once

#include <QFont>
#include <QStringView>

#include <memory>
#include <optional>

// How wide a font draws a text, found by shaping it with the font's own tables alone. Qt
// measures a colour emoji by decoding its bitmap (some hundred microseconds each); the
// advances in the font's metrics table give the same widths in a few.
class EmojiShaper {
public:
    explicit EmojiShaper(const QFont &font);
    ~EmojiShaper();
    EmojiShaper(const EmojiShaper &) = delete;
    EmojiShaper &operator=(const EmojiShaper &) = delete;

    // The advance of `text` in the font's design units; nothing when the font could not be read.
    std::optional<qint64> advanceInUnits(QStringView text) const;

private:
    struct Tables;
    std::unique_ptr<Tables> tables_;
};
