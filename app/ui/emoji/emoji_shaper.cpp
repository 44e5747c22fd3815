/*
 * Measures how wide a text draws by shaping it with HarfBuzz. The HarfBuzz face is built from the
 * font's raw tables, fetched through QRawFont, so no glyph image is ever decoded. The constructor
 * keeps the face, the font and one reusable buffer in Tables, but only when the font has a
 * character map. advanceInUnits clears and refills that one buffer on each call. Tables owns the
 * table bytes the blobs point into, and its destructor frees the HarfBuzz objects.
 */
#include "ui/emoji/emoji_shaper.h"

#include <QByteArray>
#include <QHash>
#include <QRawFont>

#include <hb.h>

struct EmojiShaper::Tables {
    QRawFont raw;
    QHash<quint32, QByteArray> kept;  // each table read once, alive as long as the face
    hb_face_t *face = nullptr;
    hb_font_t *font = nullptr;
    hb_buffer_t *buffer = nullptr;

    ~Tables() {
        hb_buffer_destroy(buffer);
        hb_font_destroy(font);
        hb_face_destroy(face);
    }

    // HarfBuzz asks for the tables it needs by tag: shaping reads the character map, the
    // substitutions and the metrics, never the bitmaps.
    static hb_blob_t *table(hb_face_t *, hb_tag_t tag, void *userData) {
        auto *self = static_cast<Tables *>(userData);
        auto found = self->kept.constFind(tag);
        if (found == self->kept.cend()) {
            // The tag packs four letters, high byte first; they are unpacked into the name
            // fontTable takes.
            const char name[4] = {char(tag >> 24), char(tag >> 16), char(tag >> 8), char(tag)};
            // A table the font lacks is stored empty too, so it is read only once.
            found = self->kept.insert(tag, self->raw.fontTable(name));
        }
        if (found->isEmpty()) {
            return nullptr;
        }
        // The blob borrows the kept bytes without copying them and has no release callback, so
        // those bytes must outlive the face; entries are never removed from kept.
        return hb_blob_create(found->constData(), unsigned(found->size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    }
};

EmojiShaper::EmojiShaper(const QFont &font) {
    auto tables = std::make_unique<Tables>();
    tables->raw = QRawFont::fromFont(font);
    // Without a character map no text maps to glyphs. tables_ then stays null, and every
    // measurement gives nothing.
    if (!tables->raw.isValid() || tables->raw.fontTable("cmap").isEmpty()) {
        return;
    }
    tables->face = hb_face_create_for_tables(&Tables::table, tables.get(), nullptr);
    hb_face_set_upem(tables->face, unsigned(tables->raw.unitsPerEm()));
    // The font is left unscaled, so advances come out in the font's design units.
    tables->font = hb_font_create(tables->face);
    tables->buffer = hb_buffer_create();
    tables_ = std::move(tables);
}

EmojiShaper::~EmojiShaper() = default;

std::optional<qint64> EmojiShaper::advanceInUnits(QStringView text) const {
    if (!tables_) {
        return std::nullopt;
    }
    hb_buffer_t *buffer = tables_->buffer;
    hb_buffer_clear_contents(buffer);
    hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t *>(text.utf16()), int(text.size()), 0,
                        int(text.size()));
    // Script, direction and language are guessed from the text itself.
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(tables_->font, buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_position_t *positions = hb_buffer_get_glyph_positions(buffer, &count);
    qint64 advance = 0;
    for (unsigned i = 0; i < count; ++i) {
        // The advances of all glyphs are summed. A keycap sequence the font shapes into one glyph
        // counts that glyph's advance once.
        advance += positions[i].x_advance;
    }
    return advance;
}
