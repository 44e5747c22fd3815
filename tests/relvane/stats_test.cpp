#include <gtest/gtest.h>

#include <QSignalSpy>

#include "fake_webrtc_engine.h"
#include "manual_scheduler.h"
#include "relvane/stats/network_quality.h"
#include "test_util.h"

using namespace relvane;
using namespace relvane::testing;
using namespace std::chrono_literals;

namespace {

StatsReport rtp(const char *type, const char *kind, QVariant bytes, const char *mid = "0") {
    StatsReport r;
    r.id = QStringLiteral("%1-%2").arg(QLatin1String(type), QLatin1String(kind));
    r.type = QLatin1String(type);
    r.values.insert(QStringLiteral("kind"), QLatin1String(kind));
    r.values.insert(QString::fromLatin1(QByteArray(type) == "outbound-rtp" ? "bytesSent" : "bytesReceived"), bytes);
    if (mid) {
        r.values.insert(QStringLiteral("mid"), QLatin1String(mid));
    }
    return r;
}

struct StatsFixture : ::testing::Test {
    std::shared_ptr<ManualScheduler> clock = std::make_shared<ManualScheduler>();
    FakePeerConnection pc{nullptr};
    std::shared_ptr<JanusStreamStats> stats =
        std::make_shared<JanusStreamStats>([this]() -> PeerConnection * { return &pc; }, clock);

    NetworkQualitySnapshot sample(RtpStreamQuery query, NetworkQualityThresholds thresholds,
                                  std::optional<NetworkQualitySnapshot> previous = std::nullopt) {
        auto out = start(stats->networkQuality(previous, query, thresholds));
        EXPECT_TRUE(out->done);
        return *out->value;
    }
};

TEST_F(StatsFixture, BitrateComesFromTheByteCountBetweenTwoSamples) {
    const RtpStreamQuery video{QStringLiteral("video"), RtpStreamDirection::outbound};
    pc.stats = {rtp("outbound-rtp", "video", 1000)};
    const auto first = sample(video, NetworkQualityThresholds::screenShare());
    EXPECT_EQ(first.reason, NetworkQualityReason::insufficientData);
    EXPECT_EQ(first.quality, NetworkQuality::veryPoor);
    clock->advance(3s);
    pc.stats = {rtp("outbound-rtp", "video", 1000 + 1'125'000)};
    const auto second = sample(video, NetworkQualityThresholds::screenShare(), first);
    EXPECT_EQ(second.reason, NetworkQualityReason::measurement);
    EXPECT_DOUBLE_EQ(second.bitrate->kbps(), 3000.0);
    EXPECT_EQ(second.quality, NetworkQuality::excellent);
    // A counter that goes back primes the history again.
    clock->advance(3s);
    pc.stats = {rtp("outbound-rtp", "video", 10)};
    EXPECT_EQ(sample(video, NetworkQualityThresholds::screenShare(), second).reason,
              NetworkQualityReason::insufficientData);
}

TEST_F(StatsFixture, ClassificationIsAtLeastEachThreshold) {
    const auto t = NetworkQualityThresholds::screenShare();
    EXPECT_EQ(t.classify({299'900}), NetworkQuality::veryPoor);
    EXPECT_EQ(t.classify({300'000}), NetworkQuality::poor);
    EXPECT_EQ(t.classify({800'000}), NetworkQuality::good);
    EXPECT_EQ(t.classify({2'000'000}), NetworkQuality::excellent);
    EXPECT_EQ(t.classify({std::nan("")}), NetworkQuality::veryPoor);
    EXPECT_EQ(BitrateMeasurement{1'499'999}.format(), QStringLiteral("1500 kbps"));
    EXPECT_EQ(BitrateMeasurement{12'345}.format(), QStringLiteral("12 kbps"));
}

TEST_F(StatsFixture, CountersAreReadStrictly) {
    EXPECT_EQ(JanusStreamStats::counterOf(QVariant(qulonglong(7))), 7);
    EXPECT_EQ(JanusStreamStats::counterOf(QVariant(12.9)), 12);
    EXPECT_EQ(JanusStreamStats::counterOf(QVariant(QStringLiteral("1024"))), 1024);
    EXPECT_FALSE(JanusStreamStats::counterOf(QVariant(QStringLiteral("12a"))));
    EXPECT_FALSE(JanusStreamStats::counterOf(QVariant(std::numeric_limits<double>::infinity())));
    EXPECT_FALSE(JanusStreamStats::counterOf(QVariant()));
}

TEST_F(StatsFixture, InboundAndOutboundOfOneTransceiverKeepTheirOwnHistory) {
    const RtpStreamQuery out{QStringLiteral("audio"), RtpStreamDirection::outbound};
    const RtpStreamQuery in{QStringLiteral("audio"), RtpStreamDirection::inbound};
    pc.stats = {rtp("outbound-rtp", "audio", 0), rtp("inbound-rtp", "audio", 0)};
    sample(out, NetworkQualityThresholds::voice());
    sample(in, NetworkQualityThresholds::voice());
    clock->advance(400ms);
    pc.stats = {rtp("outbound-rtp", "audio", 1600), rtp("inbound-rtp", "audio", 800)};
    EXPECT_DOUBLE_EQ(sample(out, NetworkQualityThresholds::voice()).bitrate->kbps(), 32.0);
    const auto inbound = sample(in, NetworkQualityThresholds::voice());
    ASSERT_TRUE(inbound.bitrate) << toString(inbound.reason).toStdString();
    EXPECT_DOUBLE_EQ(inbound.bitrate->kbps(), 16.0);
}

TEST_F(StatsFixture, AnIdleStreamOfTheSameKindDoesNotHideTheOneCarryingMedia) {
    // Before its first packet the engine sends RTCP from a source of its own: an outbound
    // stream of the kind that never counts a byte, listed in any order beside the voice.
    const RtpStreamQuery out{QStringLiteral("audio"), RtpStreamDirection::outbound};
    const auto stream = [](const char *ssrc, qint64 bytes) {
        StatsReport r = rtp("outbound-rtp", "audio", QVariant(qulonglong(bytes)), nullptr);
        r.id = QStringLiteral("out-") + QLatin1String(ssrc);
        r.values.insert(QStringLiteral("ssrc"), QLatin1String(ssrc));
        return r;
    };
    for (const bool idleFirst : {true, false}) {
        const auto reports = [&](qint64 voiceBytes) {
            return idleFirst ? QList<StatsReport>{stream("11", 0), stream("22", voiceBytes)}
                             : QList<StatsReport>{stream("22", voiceBytes), stream("11", 0)};
        };
        pc.stats = reports(4000);
        sample(out, NetworkQualityThresholds::voice());
        clock->advance(400ms);
        pc.stats = reports(5600);
        const auto measured = sample(out, NetworkQualityThresholds::voice());
        ASSERT_TRUE(measured.bitrate) << idleFirst;
        EXPECT_DOUBLE_EQ(measured.bitrate->kbps(), 32.0) << idleFirst;
        clock->advance(400ms);
    }
}

TEST_F(StatsFixture, NoDataAfterTheStaleTimeIsStale) {
    const RtpStreamQuery video{QStringLiteral("video"), RtpStreamDirection::outbound};
    const auto first = sample(video, NetworkQualityThresholds::screenShare());
    clock->advance(6s);
    EXPECT_EQ(sample(video, NetworkQualityThresholds::screenShare(), first).reason, NetworkQualityReason::stale);
}

TEST_F(StatsFixture, AWatcherSamplesOnlyWhileSomethingListens) {
    auto *watcher = stats->watchNetworkQuality({QStringLiteral("audio"), RtpStreamDirection::outbound}, 400ms,
                                               NetworkQualityThresholds::voice(), nullptr);
    clock->advance(2s);
    EXPECT_EQ(pc.statsCalls, 0);
    QList<NetworkQualitySnapshot> seen;
    auto connection = QObject::connect(watcher, &NetworkQualityWatcher::snapshot,
                                       [&](const NetworkQualitySnapshot &s) { seen.append(s); });
    QCoreApplication::processEvents();
    clock->runDue();
    EXPECT_EQ(seen.size(), 1);  // one sample at once
    clock->advance(800ms);
    EXPECT_EQ(seen.size(), 3);
    QObject::disconnect(connection);
    QCoreApplication::processEvents();
    clock->advance(2s);
    EXPECT_EQ(pc.statsCalls, 3);
    delete watcher;
}

}  // namespace
