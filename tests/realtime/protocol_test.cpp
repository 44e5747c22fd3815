// Framing and back-off, without a network.
#include "realtime/backoff.h"
#include "realtime/frame_codec.h"
#include "realtime/proto/client_protocol.pb.h"

#include <gtest/gtest.h>
#include <QList>

#include <string>

namespace {

using namespace std::chrono_literals;
namespace wire = realtime::wire;

wire::Reply publicationReply(const std::string &channel, const std::string &data) {
    wire::Reply reply;
    reply.mutable_push()->set_channel(channel);
    reply.mutable_push()->mutable_pub()->set_data(data);
    return reply;
}

TEST(FrameCodec, SeveralRepliesInOneFrameDecodeInOrder) {
    QByteArray frame;
    wire::Reply connect;
    connect.set_id(1);
    connect.mutable_connect()->set_client("abc");
    realtime::frame::append(frame, connect);
    realtime::frame::appendEmpty(frame);  // a ping between two messages
    realtime::frame::append(frame, publicationReply("chat:1", R"({"event":"typing"})"));

    realtime::FrameDecoder<wire::Reply> decoder;
    const auto replies = decoder.decode(frame);
    ASSERT_TRUE(decoder.ok());
    ASSERT_EQ(replies.size(), 3u);
    EXPECT_EQ(replies[0]->id(), 1u);
    EXPECT_EQ(replies[0]->connect().client(), "abc");
    EXPECT_EQ(replies[1]->ByteSizeLong(), 0u);
    EXPECT_EQ(replies[2]->push().channel(), "chat:1");
    EXPECT_EQ(replies[2]->push().pub().data(), R"({"event":"typing"})");
}

TEST(FrameCodec, ReusedDecoderForgetsThePreviousFrame) {
    realtime::FrameDecoder<wire::Reply> decoder;
    QByteArray big;
    for (int i = 0; i < 5; ++i) {
        realtime::frame::append(big, publicationReply("chat:1", std::string(100, 'x')));
    }
    ASSERT_EQ(decoder.decode(big).size(), 5u);

    QByteArray small;
    realtime::frame::append(small, publicationReply("chat:2", "y"));
    const auto replies = decoder.decode(small);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0]->push().channel(), "chat:2");
    EXPECT_EQ(replies[0]->push().pub().data(), "y");
}

// A frame carries whole messages only: anything cut or padded is rejected whole.
TEST(FrameCodec, RejectsFramesThatAreNotWholeMessages) {
    QByteArray valid;
    realtime::frame::append(valid, publicationReply("chat:1", "payload"));

    struct Case {
        const char *name;
        QByteArray frame;
    };
    const QList<Case> cases = {
        {"empty frame", QByteArray()},
        {"last message cut short", valid + valid.left(valid.size() - 2)},
        {"length without body", valid + QByteArray("\x05", 1)},
        {"unterminated length varint", QByteArray("\x80\x80", 2)},
        {"length past 2 GiB", QByteArray("\xff\xff\xff\xff\x0f", 5)},
        {"body that is not a reply", QByteArray("\x02\xff\xff", 3)},
    };
    for (const Case &c : cases) {
        realtime::FrameDecoder<wire::Reply> decoder;
        EXPECT_TRUE(decoder.decode(c.frame).empty()) << c.name;
        EXPECT_FALSE(decoder.ok()) << c.name;
    }
}

TEST(FrameCodec, EncodedCommandsSplitBackIntoTheSameMessages) {
    QByteArray frame;
    wire::Command subscribe;
    subscribe.set_id(300);                                              // a two-byte varint id
    subscribe.mutable_subscribe()->set_channel(std::string(200, 'c'));  // a two-byte length
    realtime::frame::append(frame, subscribe);
    realtime::frame::appendEmpty(frame);

    realtime::FrameDecoder<wire::Command> decoder;
    const auto commands = decoder.decode(frame);
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0]->id(), 300u);
    EXPECT_EQ(commands[0]->subscribe().channel().size(), 200u);
    EXPECT_EQ(commands[1]->ByteSizeLong(), 0u);
}

TEST(Backoff, GrowsWithJitterWithinTheBoundsAndResets) {
    realtime::Backoff backoff(500ms, 20s, 7);
    EXPECT_EQ(backoff.next(), 500ms);  // the first retry waits the minimum
    std::chrono::milliseconds previousCeiling = 500ms;
    for (int attempt = 1; attempt < 40; ++attempt) {
        const auto delay = backoff.next();
        const auto ceiling = std::min<std::chrono::milliseconds>(20s, previousCeiling * 2);
        EXPECT_GE(delay, std::max<std::chrono::milliseconds>(500ms, ceiling / 2)) << attempt;
        EXPECT_LE(delay, ceiling) << attempt;
        previousCeiling = ceiling;
    }
    backoff.reset();
    EXPECT_EQ(backoff.next(), 500ms);
}

TEST(Backoff, JitterSpreadsClientsApart) {
    realtime::Backoff a(500ms, 20s, 1);
    realtime::Backoff b(500ms, 20s, 2);
    bool differs = false;
    for (int attempt = 0; attempt < 10; ++attempt) {
        differs = differs || a.next() != b.next();
    }
    EXPECT_TRUE(differs);
}

}  // namespace
