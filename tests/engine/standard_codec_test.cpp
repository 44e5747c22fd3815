/*
 * Tests StandardMessageCodec against a table of hand-written hex fixtures. Each value is encoded
 * and compared byte for byte, and its hex is decoded back and must match in both value and Qt meta
 * type. Further tests cover Qt types that encode as a wider wire type, inputs that can only be
 * decoded, the points where size prefixes grow, malformed and truncated input, random bytes, and
 * values with no encoding.
 */
#include <gtest/gtest.h>
#include <QDate>
#include <QRandomGenerator>
#include <QStringList>

#include "engine/standard_codec.h"
#include "test_support.h"

using engine::EncodableMap;
using engine::StandardMessageCodec;
using engine::testing::hex;

namespace {

// The float64 sits deep inside the message, so its padding depends on everything written before
// it.
QVariant nestedMap() {
    return QVariantMap{{"k", QVariantList{true, QVariant(), QVariantMap{{"x", 2.0}}}}};
}

struct Fixture {
    const char *name;
    QVariant value;
    const char *bytes;  // hex, spaces ignored
};

// Expected bytes written by hand from the format: type byte, little-endian numbers, 1/3/5-byte sizes,
// padding to the element size counted from the start of the message.
const std::vector<Fixture> &fixtures() {
    // Built once on first use and returned by reference to each test that reads it.
    static const std::vector<Fixture> table = {
        {"null", QVariant(), "00"},
        {"true", true, "01"},
        {"false", false, "02"},
        {"int32", 1, "03 01000000"},
        {"negative int32", -2, "03 feffffff"},
        {"int32 max", std::numeric_limits<int>::max(), "03 ffffff7f"},
        {"int64 by type", qlonglong(1), "04 0100000000000000"},
        {"int64 byte order", qlonglong(0x0102030405060708), "04 0807060504030201"},
        {"negative int64", qlonglong(-1), "04 ffffffffffffffff"},
        {"float64 aligned to 8", 1.5, "06 00000000000000 000000000000f83f"},
        {"string", QStringLiteral("hello"), "07 05 68656c6c6f"},
        {"empty string", QString(""), "07 00"},
        {"utf-8 string", QStringLiteral("\u00e9"), "07 02 c3a9"},
        {"uint8 list", QByteArray("\x01\x02\x03", 3), "08 03 010203"},
        {"empty uint8 list", QByteArray(""), "08 00"},
        {"int32 list aligned to 4", QVariant::fromValue(QList<qint32>{1, -1}), "09 02 0000 01000000 ffffffff"},
        {"int64 list aligned to 8", QVariant::fromValue(QList<qint64>{1}), "0a 01 000000000000 0100000000000000"},
        {"empty int64 list still aligned", QVariant::fromValue(QList<qint64>{}), "0a 00 000000000000"},
        {"float64 list", QVariant::fromValue(QList<double>{1.0}), "0b 01 000000000000 000000000000f03f"},
        {"float32 list aligned to 4", QVariant::fromValue(QList<float>{1.0f}), "0e 01 0000 0000803f"},
        {"list", QVariantList{1, QStringLiteral("a")}, "0c 02 03 01000000 07 01 61"},
        {"empty list", QVariantList{}, "0c 00"},
        {"map", QVariantMap{{"a", 1}}, "0d 01 07 01 61 03 01000000"},
        {"empty map", QVariantMap{}, "0d 00"},
        {"nested map, float64 aligned mid-message", nestedMap(),
         "0d 01 07 01 6b 0c 03 01 00 0d 01 07 01 78 06 00 0000000000000040"},
        {"map with a non-string key", QVariant::fromValue(EncodableMap{{{1, QStringLiteral("one")}}}),
         "0d 01 03 01000000 07 03 6f6e65"},
        {"map with mixed keys keeps order",
         QVariant::fromValue(EncodableMap{{{QStringLiteral("b"), 1}, {2, QVariant()}}}),
         "0d 02 07 01 62 03 01000000 03 02000000 00"},
    };
    return table;
}

// Each fixture is checked both ways: the encoder must produce its bytes, and decoding those bytes
// must give back the value.
TEST(StandardMessageCodec, EncodesEveryTypeByteForByteAndDecodesItBack) {
    for (const auto &fixture : fixtures()) {
        SCOPED_TRACE(fixture.name);
        const auto encoded = StandardMessageCodec::encodeMessage(fixture.value);
        ASSERT_TRUE(encoded.has_value());
        EXPECT_EQ(encoded->toHex(' '), hex(fixture.bytes).toHex(' '));

        QString error;
        const auto decoded = StandardMessageCodec::decodeMessage(hex(fixture.bytes), &error);
        ASSERT_TRUE(decoded.has_value()) << error.toStdString();
        // Checking the meta type separates rows of equal value: int 1 encodes with the 03 type
        // byte and four bytes, while qlonglong 1 uses 04 and eight.
        EXPECT_EQ(decoded->metaType(), fixture.value.metaType()) << decoded->typeName();
        EXPECT_EQ(*decoded, fixture.value);
    }
}

// These inputs do not come back as the type they went in as, so each row also states the value
// decoding must return.
TEST(StandardMessageCodec, WiderQtTypesEncodeAsTheirWireType) {
    const struct {
        const char *name;
        QVariant value;
        const char *bytes;
        QVariant decoded;
    } cases[] = {
        {"uint as int64", QVariant(uint(5)), "04 0500000000000000", QVariant(qlonglong(5))},
        {"float as float64", QVariant(0.5f), "06 00000000000000 000000000000e03f", QVariant(0.5)},
        {"string list as list", QStringList{"a"}, "0c 01 07 01 61", QVariantList{QStringLiteral("a")}},
        {"hash as map", QVariantHash{{"a", true}}, "0d 01 07 01 61 01", QVariantMap{{"a", true}}},
        {"nullptr as null", QVariant::fromValue(nullptr), "00", QVariant()},
        {"string-keyed EncodableMap decodes as QVariantMap",
         QVariant::fromValue(EncodableMap{{{QStringLiteral("b"), 1}, {QStringLiteral("a"), 2}}}),
         "0d 02 07 01 62 03 01000000 07 01 61 03 02000000", QVariantMap{{"a", 2}, {"b", 1}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto encoded = StandardMessageCodec::encodeMessage(c.value);
        ASSERT_TRUE(encoded.has_value());
        EXPECT_EQ(encoded->toHex(' '), hex(c.bytes).toHex(' '));
        const auto decoded = StandardMessageCodec::decodeMessage(*encoded);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(decoded->metaType(), c.decoded.metaType());
        EXPECT_EQ(*decoded, c.decoded);
    }
}

// Covers inputs this encoder never writes but the decoder must accept.
TEST(StandardMessageCodec, DecodesTypesThatHaveNoEncoderHere) {
    // A large integer arrives as its text.
    EXPECT_EQ(StandardMessageCodec::decodeMessage(hex("05 03 313233")), QVariant(QStringLiteral("123")));
    // A repeated string key keeps the last value.
    EXPECT_EQ(StandardMessageCodec::decodeMessage(hex("0d 02 07 01 61 03 01000000 07 01 61 03 02000000")),
              QVariant(QVariantMap{{"a", 2}}));
    // Non-minimal sizes are accepted.
    EXPECT_EQ(StandardMessageCodec::decodeMessage(hex("07 fe 0100 61")), QVariant(QStringLiteral("a")));
    // An empty message is null.
    const auto empty = StandardMessageCodec::decodeMessage(QByteArray());
    // Only the empty message is allowed to decode as null without any type byte.
    ASSERT_TRUE(empty.has_value());
    EXPECT_FALSE(empty->isValid());
}

// Decoded list elements keep their own types, int, qlonglong and bool, rather than being widened
// to one common type.
TEST(StandardMessageCodec, DecodedContainersKeepElementTypes) {
    const auto decoded = StandardMessageCodec::decodeMessage(hex("0c 03 03 01000000 04 0100000000000000 02"));
    ASSERT_TRUE(decoded.has_value());
    const QVariantList list = decoded->toList();
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0].metaType(), QMetaType::fromType<int>());
    EXPECT_EQ(list[1].metaType(), QMetaType::fromType<qlonglong>());
    EXPECT_EQ(list[2].metaType(), QMetaType::fromType<bool>());
}

// Sizes below 254 take one byte; from 254 to 65535 a fe marker is followed by two little-endian
// bytes, and from 65536 an ff marker by four. For example, 254 becomes "fe fe00".
TEST(StandardMessageCodec, SizesSwitchEncodingAt254And65536) {
    const struct {
        int length;
        const char *prefix;
    } cases[] = {
        {0, "07 00"}, {253, "07 fd"}, {254, "07 fe fe00"}, {65535, "07 fe ffff"}, {65536, "07 ff 00000100"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.length);
        const QString text(c.length, QLatin1Char('a'));
        const auto encoded = StandardMessageCodec::encodeMessage(text);
        ASSERT_TRUE(encoded.has_value());
        const QByteArray prefix = hex(c.prefix);
        // Each 'a' is one byte in UTF-8, so the total size is the prefix plus the length.
        EXPECT_EQ(encoded->size(), prefix.size() + c.length);
        EXPECT_EQ(encoded->left(prefix.size()).toHex(' '), prefix.toHex(' '));
        EXPECT_EQ(StandardMessageCodec::decodeMessage(*encoded), QVariant(text));
    }

    // Element counts use the same encoding.
    const QVariantList nulls(254);
    const auto encodedList = StandardMessageCodec::encodeMessage(nulls);
    ASSERT_TRUE(encodedList.has_value());
    EXPECT_EQ(*encodedList, hex("0c fe fe00") + QByteArray(254, '\0'));
    EXPECT_EQ(StandardMessageCodec::decodeMessage(*encodedList), QVariant(nulls));
}

// Each input must fail with a message, including counts far beyond the data and nesting deeper
// than maxDepth.
TEST(StandardMessageCodec, RejectsMalformedInput) {
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"truncated int32", hex("03 0100")},
        {"truncated int64", hex("04 01000000")},
        {"float64 without its padding", hex("06 00")},
        {"unknown type", hex("0f")},
        {"unknown high type", hex("ff")},
        {"string shorter than its size", hex("07 05 6162")},
        {"truncated 16-bit size", hex("07 fe 01")},
        {"truncated 32-bit size", hex("07 ff 0100")},
        {"list count of four billion", hex("0c ff ffffffff")},
        {"list missing its element", hex("0c 01")},
        {"map count beyond its entries", hex("0d 05 07 01 61 03 01000000")},
        {"map key truncated", hex("0d 01 07")},
        {"int32 list longer than the message", hex("09 ff ffffff7f 00 00 01000000")},
        {"int64 list count beyond its data", hex("0a 10 000000000000 0100000000000000")},
        {"float32 list truncated", hex("0e 02 0000 0000803f")},
        {"bytes after the value", hex("00 00")},
        {"nesting beyond the limit", hex("0c01").repeated(StandardMessageCodec::maxDepth + 10) + hex("00")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        EXPECT_FALSE(StandardMessageCodec::decodeMessage(c.bytes, &error).has_value());
        EXPECT_FALSE(error.isEmpty());
    }
}

// Every proper prefix of a valid message is rejected; length 0 is left out because an empty
// message decodes as null.
TEST(StandardMessageCodec, EveryTruncationOfAValidMessageIsRejected) {
    const QByteArray full = *StandardMessageCodec::encodeMessage(QVariantMap{
        {"list", QVariantList{1, qlonglong(2), 3.0, QStringLiteral("four")}},
        {"ints", QVariant::fromValue(QList<qint32>{1, 2, 3})},
        {"doubles", QVariant::fromValue(QList<double>{1.0, 2.0})},
        {"map", QVariant::fromValue(EncodableMap{{{1, QByteArray("xy")}}})},
    });
    for (qsizetype length = 1; length < full.size(); ++length)
        EXPECT_FALSE(StandardMessageCodec::decodeMessage(full.left(length)).has_value()) << length;
    EXPECT_TRUE(StandardMessageCodec::decodeMessage(full).has_value());
}

// The fixed seed repeats the same byte sequences on every run; only surviving the decode is
// checked, not its result.
TEST(StandardMessageCodec, RandomBytesNeverCrash) {
    QRandomGenerator random(20240611);
    for (int round = 0; round < 5000; ++round) {
        QByteArray bytes(random.bounded(1, 64), '\0');
        for (char &b : bytes) {
            // Favour type bytes and big size prefixes, the interesting cases.
            b = char(random.bounded(4) == 0 ? 0xfe + random.bounded(2) : random.bounded(16));
        }
        (void)StandardMessageCodec::decodeMessage(bytes);
    }
}

// A value with no encoding anywhere inside it, even nested, makes the whole message fail with an
// error message; an unsigned value above the int64 range also fails.
TEST(StandardMessageCodec, RefusesTypesWithoutAnEncoding) {
    const struct {
        const char *name;
        QVariant value;
    } cases[] = {
        {"date", QDate(2024, 1, 2)},
        {"date inside a list", QVariantList{1, QDate(2024, 1, 2)}},
        {"date inside a map", QVariantMap{{"when", QDate(2024, 1, 2)}}},
        {"unsigned above int64", QVariant(std::numeric_limits<qulonglong>::max())},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        EXPECT_FALSE(StandardMessageCodec::encodeMessage(c.value, &error).has_value());
        EXPECT_FALSE(error.isEmpty());
    }
}

}  // namespace
