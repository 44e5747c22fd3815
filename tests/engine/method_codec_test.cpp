/*
 * Tests the method layer of StandardMethodCodec on top of the message codec. A call is encoded as
 * the method name followed by its arguments in one message. A response is an envelope whose first
 * byte marks success or error, and notImplemented is the empty envelope. Cases encode, compare hex
 * byte for byte and decode back; malformed cases must both fail and fill the error string.
 */
#include <gtest/gtest.h>
#include <QDate>

#include "engine/standard_codec.h"
#include "test_support.h"

using engine::MethodCall;
using engine::MethodResponse;
using engine::StandardMethodCodec;
using engine::testing::hex;

namespace {

// Padding is counted from the start of the whole message, so a longer method name shifts the
// float64's padding.
TEST(StandardMethodCodec, MethodCallIsNameThenArgumentsInOneMessage) {
    // The float64 is aligned from the start of the whole message, after the method name.
    const QByteArray expected = hex("07 03 746170 0d 01 07 01 78 06 0000000000 000000000000f03f");
    const auto encoded = StandardMethodCodec::encodeMethodCall({"tap", QVariantMap{{"x", 1.0}}});
    ASSERT_TRUE(encoded.has_value());
    EXPECT_EQ(encoded->toHex(' '), expected.toHex(' '));

    const auto decoded = StandardMethodCodec::decodeMethodCall(expected);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->method, "tap");
    EXPECT_EQ(decoded->arguments, QVariant(QVariantMap{{"x", 1.0}}));

    // Empty arguments are encoded as a null value after the name, not left out.
    const auto noArguments = StandardMethodCodec::encodeMethodCall({"pressHome", {}});
    ASSERT_TRUE(noArguments.has_value());
    EXPECT_EQ(noArguments->toHex(' '), hex("07 09 7072657373486f6d65 00").toHex(' '));
}

// encodeResponse and decodeEnvelope must be exact inverses for each row.
TEST(StandardMethodCodec, EnvelopesByteForByte) {
    const struct {
        const char *name;
        MethodResponse response;
        // Hex with spaces, parsed by hex(); the empty string is the notImplemented envelope.
        const char *bytes;
    } cases[] = {
        {"success null", MethodResponse::success(), "00 00"},
        {"success true", MethodResponse::success(true), "00 01"},
        // After the one-byte tag the float64 pads to offset 8.
        {"success float64 aligned after the tag", MethodResponse::success(2.0), "00 06 000000000000 0000000000000040"},
        {"success int32 list aligned after the tag", MethodResponse::success(QVariant::fromValue(QList<qint32>{7})),
         "00 09 01 00 07000000"},
        {"error with null message and details", MethodResponse::error("E"), "01 07 01 45 00 00"},
        {"error with empty message", MethodResponse::error("E", ""), "01 07 01 45 07 00 00"},
        {"error with message and details", MethodResponse::error("E", "m", 5), "01 07 01 45 07 01 6d 03 05000000"},
        {"not implemented is empty", MethodResponse::notImplemented(), ""},
    };
    // For "success float64 aligned after the tag", the envelope byte and the type byte fill
    // offsets 0 and 1, so six zero bytes pad the value to offset 8.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto encoded = StandardMethodCodec::encodeResponse(c.response);
        ASSERT_TRUE(encoded.has_value());
        EXPECT_EQ(encoded->toHex(' '), hex(c.bytes).toHex(' '));
        const auto decoded = StandardMethodCodec::decodeEnvelope(hex(c.bytes));
        ASSERT_TRUE(decoded.has_value());
        // The null-message and empty-message rows differ on the wire, so the decoder must keep a
        // null message distinct from an empty one.
        EXPECT_EQ(*decoded, c.response);
    }
}

// A trailing stack-trace string is accepted but dropped, so the result equals an error without it.
TEST(StandardMethodCodec, ErrorEnvelopeMayCarryAStackTrace) {
    const auto decoded = StandardMethodCodec::decodeEnvelope(hex("01 07 01 45 07 01 6d 00 07 02 7374"));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, MethodResponse::error("E", "m"));
}

// A call needs a name string, arguments and no trailing bytes; an envelope needs a known tag,
// every field it carries, and nothing after them.
TEST(StandardMethodCodec, RejectsMalformedCallsAndEnvelopes) {
    const struct {
        const char *name;
        QByteArray bytes;
    } calls[] = {
        {"empty", QByteArray()},
        {"name is not a string", hex("03 01000000 00")},
        {"arguments missing", hex("07 01 61")},
        {"bytes after the arguments", hex("07 01 61 00 00")},
        {"truncated name", hex("07 05 61")},
    };
    for (const auto &c : calls) {
        SCOPED_TRACE(c.name);
        QString error;
        EXPECT_FALSE(StandardMethodCodec::decodeMethodCall(c.bytes, &error).has_value());
        // The error text must be non-empty so that callers can report why decoding failed.
        EXPECT_FALSE(error.isEmpty());
    }

    const struct {
        const char *name;
        QByteArray bytes;
    } envelopes[] = {
        {"unknown tag", hex("02 00")},
        {"success without a value", hex("00")},
        {"bytes after the success value", hex("00 00 00")},
        {"code is not a string", hex("01 03 01000000 00 00")},
        {"message is neither string nor null", hex("01 07 01 45 03 01000000 00")},
        {"details missing", hex("01 07 01 45 00")},
        {"stack trace is not a string", hex("01 07 01 45 00 00 01")},
        {"bytes after the stack trace", hex("01 07 01 45 00 00 00 00")},
    };
    for (const auto &c : envelopes) {
        SCOPED_TRACE(c.name);
        QString error;
        EXPECT_FALSE(StandardMethodCodec::decodeEnvelope(c.bytes, &error).has_value());
        EXPECT_FALSE(error.isEmpty());
    }
}

// encodeMethodCall reports the failure through the error string, and the envelope encoders return
// an empty optional for the same value.
TEST(StandardMethodCodec, UnencodableValuesAreReported) {
    const QVariant date = QDate(2024, 1, 2);
    QString error;
    EXPECT_FALSE(StandardMethodCodec::encodeMethodCall({"m", QVariantList{date}}, &error).has_value());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(StandardMethodCodec::encodeSuccessEnvelope(date).has_value());
    EXPECT_FALSE(StandardMethodCodec::encodeErrorEnvelope("E", "m", date).has_value());
}

}  // namespace
