/*
 * Drives the real GStreamer WebRTC engine with live test sources and a fake audio sink, so no
 * capture hardware or sound device is needed. It checks how the ICE agent is configured, when a
 * remote description counts as having all its candidates, what the generated offers contain for
 * voice, screen and data-channel use, and how a closed connection answers later calls. The fixture
 * builds a fresh engine per test and fails setup if any GStreamer element the engine needs is
 * absent. Offers are produced asynchronously, so each one is started and then awaited with waitFor
 * before its text is checked.
 */
#include <gtest/gtest.h>

#include "relvane/webrtc/gst/gst_ice_checks.h"
#include "relvane/webrtc/gst/gst_webrtc_engine.h"
#include "test_util.h"

using namespace relvane;
using namespace relvane::testing;

namespace {

// owner is declared after engine, so it is destroyed before the engine; every connection in these
// tests is created with owner passed as its owner.
struct GstEngineFixture : ::testing::Test {
    std::unique_ptr<gst::GstWebRtcEngine> engine;
    QObject owner;

    void SetUp() override {
        CaptureSettings capture;
        capture.microphone = QStringLiteral("audiotestsrc is-live=true");
        capture.displayOverride = QStringLiteral("videotestsrc is-live=true");
        gst::PlayoutSettings playout;
        playout.audioSink = QStringLiteral("fakesink sync=false async=false");
        engine = std::make_unique<gst::GstWebRtcEngine>(IceSettings{}, playout, capture);
        // Checked right after construction, so a missing plugin fails here by name instead of
        // surfacing later as a failed offer.
        ASSERT_TRUE(gst::GstWebRtcEngine::missingElements().isEmpty());
    }

    // The cast holds only because this engine hands out GstPeerConnection objects; tests need that
    // type for webrtc().
    gst::GstPeerConnection *newConnection() {
        return static_cast<gst::GstPeerConnection *>(engine->createPeerConnection({}, &owner));
    }

    // Uses EXPECT, because ASSERT cannot be used in a function that returns a value; on failure it
    // returns an empty string, so the caller's contains checks fail as well.
    QString offerOf(PeerConnection *pc, bool audioRecv) {
        auto offer = start(pc->createOffer(OfferOptions{audioRecv, false}));
        EXPECT_TRUE(waitFor([&] { return offer->done; }));
        EXPECT_TRUE(offer->value) << offer->errorText().toStdString();
        return offer->value ? offer->value->sdp : QString();
    }
};

// Both flags start TRUE, so if g_object_get failed to write them the EXPECT_FALSE checks fail
// rather than pass by default.
TEST_F(GstEngineFixture, TheIceAgentNeverUsesUpnpOrTcp) {
    auto *pc = newConnection();
    GstElement *webrtc = pc->webrtc();
    GObject *ice = nullptr;
    g_object_get(webrtc, "ice-agent", &ice, nullptr);
    ASSERT_TRUE(ice);
    gboolean tcp = TRUE;
    g_object_get(ice, "ice-tcp", &tcp, nullptr);
    GObject *agent = nullptr;
    g_object_get(ice, "agent", &agent, nullptr);
    ASSERT_TRUE(agent);
    gboolean upnp = TRUE;
    g_object_get(agent, "upnp", &upnp, nullptr);
    EXPECT_FALSE(upnp);
    EXPECT_FALSE(tcp);
    // g_object_get hands back owned references, so both objects are released here; ice goes
    // through gst_object_unref, agent through g_object_unref.
    g_object_unref(agent);
    gst_object_unref(ice);
}

// A session-level end marker covers every media section, otherwise each m= section needs its own,
// and a marker with no m= section at all counts as incomplete; both CRLF and bare LF endings are
// used.
TEST(RemoteCandidates, AreCompleteOnlyWhenTheSessionOrEveryMediaSectionSaysSo) {
    const struct {
        const char *name;
        const char *sdp;
        bool complete;
    } cases[] = {
        {"the gateway's answer",
         "v=0\r\nm=audio 9 UDP 111\r\na=candidate:1 1 udp 1 10.0.0.2 2 typ host\r\n"
         "a=end-of-candidates\r\n",
         true},
        {"at session level", "v=0\na=end-of-candidates\nm=audio 9 UDP 111\nm=video 9 UDP 96\n", true},
        {"every section", "v=0\nm=audio 9 UDP 111\na=end-of-candidates\nm=video 9 UDP 96\na=end-of-candidates\n", true},
        {"one section of two", "v=0\nm=audio 9 UDP 111\na=end-of-candidates\nm=video 9 UDP 96\n", false},
        {"none", "v=0\nm=audio 9 UDP 111\na=candidate:1 1 udp 1 10.0.0.2 2 typ host\n", false},
        {"no media", "v=0\na=end-of-candidates\n", false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(gst::remoteCandidatesComplete(QString::fromLatin1(c.sdp)), c.complete) << c.name;
    }
}

// Even though the offer asks not to receive audio, the section must still be sendrecv and never
// sendonly.
TEST_F(GstEngineFixture, TheVoiceOfferSendsAndReceivesWhateverTheCallerAsks) {
    auto *pc = newConnection();
    const MediaStreamPtr stream = engine->mediaDevices().getUserMedia({{QStringLiteral("audio"), true}});
    pc->addTrack(stream->getAudioTracks().first(), stream);
    const QString sdp = offerOf(pc, false);  // the voice offer asks not to receive
    EXPECT_TRUE(sdp.contains(QStringLiteral("a=sendrecv"))) << sdp.toStdString();
    EXPECT_FALSE(sdp.contains(QStringLiteral("a=sendonly")));
    // What the gateway needs to take the audio: a stereo Opus line and a known source.
    EXPECT_TRUE(sdp.contains(QStringLiteral("opus/48000/2"), Qt::CaseInsensitive));
    EXPECT_TRUE(sdp.contains(QStringLiteral("a=ssrc:")));
}

// A send-only video transceiver must yield a sendonly VP8 section and no audio line; a second
// connection with no tracks, asked to receive audio, must get a recvonly line.
TEST_F(GstEngineFixture, AScreenPublisherOnlySendsAndAReceiveOfferAddsAReceivingLine) {
    auto *screen = newConnection();
    const MediaStreamPtr display = engine->mediaDevices().getDisplayMedia(
        {{QStringLiteral("video"), QJsonObject{{QStringLiteral("deviceId"),
                                                QJsonObject{{QStringLiteral("exact"), QStringLiteral("screen:0")}}}}}});
    screen->addTransceiver(display->getVideoTracks().first(), TransceiverDirection::SendOnly,
                           {RtpEncoding{QStringLiteral("h"), true, 1'000'000, 30.0, 1.0}});
    const QString sdp = offerOf(screen, false);
    EXPECT_TRUE(sdp.contains(QStringLiteral("a=sendonly")));
    EXPECT_TRUE(sdp.contains(QStringLiteral("VP8/90000")));
    EXPECT_FALSE(sdp.contains(QStringLiteral("m=audio")));

    auto *listener = newConnection();
    EXPECT_TRUE(offerOf(listener, true).contains(QStringLiteral("a=recvonly")));
}

// A new channel starts Connecting; the send before it opens must neither throw nor block, and the
// offer must still carry an application section.
TEST_F(GstEngineFixture, ADataChannelIsOfferedAndSendingBeforeItOpensIsDropped) {
    auto *pc = newConnection();
    DataChannel *channel = pc->createDataChannel(QStringLiteral("JanusDataChannel"), DataChannelInit{});
    ASSERT_TRUE(channel);
    EXPECT_EQ(channel->label(), QStringLiteral("JanusDataChannel"));
    EXPECT_EQ(channel->state(), DataChannelState::Connecting);
    channel->send(QStringLiteral("dropped"));
    EXPECT_TRUE(offerOf(pc, false).contains(QStringLiteral("m=application")));
}

// After close, createOffer still finishes, with an error, while getStats finishes with an empty
// value rather than an error.
TEST_F(GstEngineFixture, AClosedConnectionRefusesNewWorkAndReportsClosed) {
    auto *pc = newConnection();
    pc->close();
    EXPECT_EQ(pc->connectionState(), PeerConnectionState::Closed);
    auto offer = start(pc->createOffer({}));
    ASSERT_TRUE(waitFor([&] { return offer->done; }));
    EXPECT_TRUE(offer->error);
    auto stats = start(pc->getStats());
    ASSERT_TRUE(waitFor([&] { return stats->done; }));
    EXPECT_TRUE(stats->value && stats->value->isEmpty());
}

}  // namespace
