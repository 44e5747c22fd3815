// The call page's two voice-quality badges: what each shows per measurement, and that the
// voice is measured only while the connected panel is on screen.
#include "ui/call/network_quality_badge.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "blocs/voip/voice_quality_watch.h"
#include "engine_fixture.h"
#include "fake_webrtc_engine.h"
#include "localization/translations.h"
#include "manual_scheduler.h"
#include "screens/call/call_desktop_view.h"
#include "screens/call/call_panels.h"

namespace {

using namespace std::chrono_literals;
using relvane::BitrateMeasurement;
using relvane::NetworkQuality;
using relvane::NetworkQualityReason;
using relvane::NetworkQualitySnapshot;
using relvane::StatsReport;
using testing_support::waitUntil;

TEST(NetworkQualityBadgeLook, ShowsTheQualityOfAMeasurementAndGreyWithoutOne) {
    const auto measured = [](NetworkQuality quality, double bps) {
        return std::optional(
            NetworkQualitySnapshot{quality, 0, BitrateMeasurement{bps}, NetworkQualityReason::measurement});
    };
    const auto unmeasured = [](NetworkQualityReason reason) {
        return std::optional(NetworkQualitySnapshot{NetworkQuality::veryPoor, 0, std::nullopt, reason});
    };
    const QColor grey(255, 255, 255, 77);
    struct Case {
        const char *name;
        std::optional<NetworkQualitySnapshot> snapshot;
        const char *icon;
        QColor color;
        QString label;
        QString bitrate;
    };
    const Case cases[] = {
        {"nothing yet", std::nullopt, "signal_cellular_connected_no_internet_0_bar", grey, "Measuring…", "--"},
        {"excellent", measured(NetworkQuality::excellent, 18'000), "signal_cellular_alt", QColor(105, 240, 174),
         "Excellent", "18 kbps"},
        {"good", measured(NetworkQuality::good, 17'900), "signal_cellular_alt_2_bar", QColor(178, 255, 89), "Good",
         "18 kbps"},
        {"poor", measured(NetworkQuality::poor, 3'000), "signal_cellular_alt_1_bar", QColor(255, 171, 64), "Poor",
         "3 kbps"},
        {"very poor", measured(NetworkQuality::veryPoor, 2'400), "signal_cellular_connected_no_internet_0_bar",
         QColor(255, 82, 82), "Very Poor", "2 kbps"},
        {"no data yet", unmeasured(NetworkQualityReason::insufficientData),
         "signal_cellular_connected_no_internet_0_bar", grey, "Measuring…", "--"},
        {"stale", unmeasured(NetworkQualityReason::stale), "signal_cellular_connected_no_internet_0_bar", grey,
         "No data", "--"},
    };
    for (const Case &c : cases) {
        const NetworkQualityBadge::Look look = NetworkQualityBadge::lookOf(c.snapshot);
        EXPECT_EQ(look.iconName, QLatin1String(c.icon)) << c.name;
        EXPECT_EQ(look.color.rgba(), c.color.rgba()) << c.name;
        EXPECT_EQ(look.label, c.label) << c.name;
        EXPECT_EQ(VoiceQualityWatch::formatBitrate(c.snapshot ? c.snapshot->bitrate : std::nullopt), c.bitrate)
            << c.name;
    }
}

StatsReport audioReport(const char *type, qint64 bytes) {
    StatsReport report;
    report.id = QLatin1String(type);
    report.type = QLatin1String(type);
    report.values.insert(QStringLiteral("kind"), QStringLiteral("audio"));
    report.values.insert(QStringLiteral("mid"), QStringLiteral("0"));  // one transceiver, both directions
    report.values.insert(QLatin1String(QByteArray(type) == "outbound-rtp" ? "bytesSent" : "bytesReceived"), bytes);
    return report;
}

// The call page over the engine, whose voice handle reports the statistics the test sets.
class QualityBadgesTest : public calls_test::EngineTest {
protected:
    void SetUp() override {
        FallbackTranslations::preload();
        EngineTest::SetUp();
        attachHandle();
        CallDesktopView::Services services;
        services.calls = calls.get();
        services.engine = engine.get();
        view = std::make_unique<CallDesktopView>(services);
        view->resize(900, 640);
        view->show();
        outbound = view->connectedPanel()->outboundBadge();
        inbound = view->connectedPanel()->inboundBadge();
    }
    void TearDown() override {
        view.reset();
        EngineTest::TearDown();
    }
    // A handle of its own: fresh statistics history, its own watchers.
    void attachHandle() {
        voice.stats = std::make_shared<relvane::JanusStreamStats>(
            [this]() -> relvane::PeerConnection * {
                if (statsFail) {
                    throw std::runtime_error("statistics unavailable");
                }
                return &pc;
            },
            clock);
        voice.handleObject = std::make_unique<QObject>();
    }
    void setStatus(CallStatus status) {
        CallState state = calls->state();
        state.ongoingCall = calls_test::callRecord(QStringLiteral("c-1")).withCallStatus(status);
        calls->emit(state);
        view->refreshNow();
    }
    void sendAndReceive(qint64 sent, qint64 received) {
        pc.stats = {audioReport("outbound-rtp", sent), audioReport("inbound-rtp", received)};
    }
    // Lets the watchers start or stop (queued), then moves the clock on.
    void tick(std::chrono::milliseconds by) {
        QCoreApplication::processEvents();
        clock->advance(by);
        QCoreApplication::processEvents();
    }
    bool watching() const { return outbound->watch()->isWatching() && inbound->watch()->isWatching(); }

    std::shared_ptr<relvane::testing::ManualScheduler> clock = std::make_shared<relvane::testing::ManualScheduler>();
    relvane::testing::FakePeerConnection pc{nullptr};
    bool statsFail = false;
    std::unique_ptr<CallDesktopView> view;
    NetworkQualityBadge *outbound = nullptr;
    NetworkQualityBadge *inbound = nullptr;
};

TEST_F(QualityBadgesTest, EachBadgeShowsTheLastMeasurementOfItsDirection) {
    sendAndReceive(10'000, 50'000);
    setStatus(CallStatus::connected);
    ASSERT_TRUE(watching());
    tick(0ms);  // the first sample only primes each stream
    EXPECT_EQ(pc.statsCalls, 2);
    EXPECT_EQ(outbound->look().label, QStringLiteral("Measuring…"));
    EXPECT_EQ(outbound->bitrateText(), QStringLiteral("--"));

    // 900 bytes in 400 ms are 18 kbit/s, the least that is excellent; 895 bytes are good.
    sendAndReceive(10'900, 50'895);
    tick(400ms);
    EXPECT_EQ(outbound->look().label, QStringLiteral("Excellent"));
    EXPECT_EQ(outbound->bitrateText(), QStringLiteral("18 kbps"));
    EXPECT_EQ(inbound->look().label, QStringLiteral("Good"));
    EXPECT_EQ(inbound->bitrateText(), QStringLiteral("18 kbps"));

    // A sample without a measurement keeps what is shown; the next measurement replaces it.
    pc.stats = {audioReport("outbound-rtp", 11'050)};
    tick(400ms);
    EXPECT_EQ(inbound->look().label, QStringLiteral("Good"));
    EXPECT_EQ(outbound->look().label, QStringLiteral("Poor"));
    EXPECT_EQ(outbound->bitrateText(), QStringLiteral("3 kbps"));

    // A failed sample clears both; sampling goes on.
    statsFail = true;
    tick(400ms);
    EXPECT_EQ(outbound->bitrateText(), QStringLiteral("--"));
    EXPECT_EQ(inbound->look().label, QStringLiteral("Measuring…"));
    statsFail = false;
    const int calls = pc.statsCalls;
    tick(400ms);
    EXPECT_EQ(pc.statsCalls, calls + 2);
}

TEST_F(QualityBadgesTest, TheVoiceIsMeasuredOnlyWhileTheConnectedPanelIsOnScreen) {
    sendAndReceive(0, 0);
    setStatus(CallStatus::connecting);
    tick(2s);
    EXPECT_FALSE(outbound->watch()->isWatching());
    EXPECT_EQ(pc.statsCalls, 0);

    setStatus(CallStatus::connected);
    EXPECT_TRUE(watching());
    tick(400ms);
    EXPECT_EQ(pc.statsCalls, 4);           // each badge at once and after one interval
    setStatus(CallStatus::disconnecting);  // hanging up keeps the panel
    tick(400ms);
    EXPECT_EQ(pc.statsCalls, 6);

    // Leaving the page stops both and forgets what they showed.
    sendAndReceive(900, 900);
    tick(400ms);
    ASSERT_EQ(outbound->bitrateText(), QStringLiteral("18 kbps"));
    view->hide();
    tick(2s);
    EXPECT_FALSE(outbound->watch()->isWatching() || inbound->watch()->isWatching());
    EXPECT_EQ(outbound->bitrateText(), QStringLiteral("--"));
    const int stopped = pc.statsCalls;
    tick(2s);
    EXPECT_EQ(pc.statsCalls, stopped);

    // Back on the page they measure again, until the call leaves the connected panel.
    view->show();
    EXPECT_TRUE(watching());
    tick(400ms);
    EXPECT_EQ(pc.statsCalls, stopped + 4);
    setStatus(CallStatus::ended);
    tick(2s);
    EXPECT_EQ(pc.statsCalls, stopped + 4);
    EXPECT_FALSE(outbound->watch()->isWatching());
}

TEST_F(QualityBadgesTest, ANewHandleIsWatchedAndALostOneClearsTheBadges) {
    sendAndReceive(0, 0);
    setStatus(CallStatus::connected);
    tick(0ms);
    sendAndReceive(900, 900);
    tick(400ms);
    ASSERT_EQ(inbound->look().label, QStringLiteral("Excellent"));

    // The handle goes away with its watchers: nothing is measured any more.
    voice.handleObject.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(inbound->bitrateText(), QStringLiteral("--"));
    EXPECT_FALSE(watching());

    // A rebuilt voice announces its handle: the badges watch it.
    attachHandle();
    Q_EMIT voice.handleChanged();
    EXPECT_TRUE(watching());
    tick(0ms);
    sendAndReceive(1'800, 1'800);
    tick(400ms);
    EXPECT_EQ(outbound->look().label, QStringLiteral("Excellent"));

    // Released without a successor: no handle, nothing shown.
    voice.stats.reset();
    Q_EMIT voice.handleChanged();
    EXPECT_FALSE(outbound->watch()->isWatching());
    EXPECT_EQ(outbound->look().label, QStringLiteral("Measuring…"));
}

}  // namespace
