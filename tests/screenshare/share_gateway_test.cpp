// The screen share end to end: the client's voice and share on the real gateway in private
// network namespaces, a test window of known colours on a private X server, and an agent
// that subscribes to the share in the VideoRoom and decodes its frames into PNG files.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QTemporaryDir>

#include "../calls/gateway_agent.h"
#include "blocs/call/call_cubit.h"
#include "blocs/voip/audio_bridge_voice.h"
#include "blocs/voip/screen_share/screen_share_engine.h"
#include "blocs/voip/screen_share/video_room_share_publisher.h"
#include "data/api/auth_repository.h"
#include "data/api/dio_client.h"
#include "data/logger/logger_repository.h"
#include "event_loop.h"
#include "platform/screen_capture/desktop_capturer.h"
#include "relvane/events/videoroom_events.h"
#include "relvane/plugin/plugin_kinds.h"
#include "relvane/session/janus_client.h"
#include "relvane/session/janus_session.h"
#include "relvane/transport/websocket_janus_transport.h"
#include "relvane/webrtc/gst/gst_webrtc_engine.h"
#include "xvfb_server.h"

// Xlib last: its macros clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace std::chrono_literals;
using namespace relvane;
using testing_support::await;
using testing_support::waitUntil;

namespace {

// Matches the Xvfb screen the suite starts, so a window of this size covers the whole shared
// screen.
constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 800;  // the offscreen platform's one screen is 800 x 800
// Rooms outlive a test on the one gateway of the run: each test has its own call.
QString kCall;
const QString kPin = QStringLiteral("pin-share");

// Unwraps plugindata.data from a plugin reply. A missing reply yields an empty object, whose
// fields read as empty, so callers' checks then fail.
QJsonObject dataOf(const std::optional<QJsonObject> &reply) {
    return reply ? reply->value("plugindata").toObject().value("data").toObject() : QJsonObject{};
}

// A window whose left half is red and right half blue, drawn again on every expose.
class ColourWindow {
public:
    // Creates the window at the given spot, asks the window manager to keep that position, maps it
    // on top and paints it. XSync makes sure the server has done all of this before the
    // constructor returns.
    ColourWindow(Display *display, const QRect &geometry, const char *name) : display_(display) {
        const int screen = DefaultScreen(display_);
        window_ = XCreateSimpleWindow(display_, RootWindow(display_, screen), geometry.x(), geometry.y(),
                                      static_cast<unsigned>(geometry.width()), static_cast<unsigned>(geometry.height()),
                                      0, 0, 0);
        XStoreName(display_, window_, name);
        XSizeHints hints{};
        hints.flags = USPosition;
        hints.x = geometry.x();
        hints.y = geometry.y();
        XSetWMNormalHints(display_, window_, &hints);
        XMapRaised(display_, window_);
        // Flushes the map, so the window exists on the server before it is painted.
        XSync(display_, False);
        size_ = geometry.size();
        paint();
    }
    // Syncing makes sure the window is gone before the next test lists sources.
    ~ColourWindow() {
        XDestroyWindow(display_, window_);
        XSync(display_, False);
    }
    // Fills the left half and then the right half. Both halves are size/2 wide, so an odd width
    // leaves the last column unpainted.
    void paint() {
        GC gc = XCreateGC(display_, window_, 0, nullptr);
        XSetForeground(display_, gc, 0xff0000);
        XFillRectangle(display_, window_, gc, 0, 0, static_cast<unsigned>(size_.width() / 2),
                       static_cast<unsigned>(size_.height()));
        XSetForeground(display_, gc, 0x0000ff);
        XFillRectangle(display_, window_, gc, size_.width() / 2, 0, static_cast<unsigned>(size_.width() / 2),
                       static_cast<unsigned>(size_.height()));
        XFreeGC(display_, gc);
        XSync(display_, False);
    }
    quint64 id() const { return window_; }

private:
    Display *display_;
    Window window_ = 0;
    QSize size_;
};

// The agent's view of the share: a VideoRoom subscriber whose decoded frames land in PNGs.
class ShareViewer {
public:
    // Gives the viewer its own GStreamer engine bound to the client address. It discards audio and
    // writes each decoded frame as an RGB PNG into frames, keeping at most six files named
    // f000000.png onward.
    ShareViewer(const QString &url, const QString &clientIp, const QString &frames) : frames_(frames) {
        IceSettings ice;
        ice.localAddresses = {clientIp};
        gst::PlayoutSettings playout;
        playout.audioSink = QStringLiteral("fakesink sync=false");
        playout.videoSink = QStringLiteral(
                                "video/x-raw,format=RGB ! pngenc compression-level=1 ! "
                                "multifilesink max-files=6 location=") +
                            frames + QStringLiteral("/f%06d.png");
        // Empty capture settings: the viewer only receives.
        engine_ = std::make_shared<gst::GstWebRtcEngine>(ice, playout, CaptureSettings{});
        JanusClient::Options options;
        options.engine = engine_;
        client_ = std::make_unique<JanusClient>(new WebSocketJanusTransport(QUrl(url), 30s), QList<IceServer>{},
                                                std::nullopt, options);
    }
    // Disposes the subscriber and admin handles, waiting up to 5 s each and swallowing errors,
    // then disposes the session. Handles that were never attached stay null and are skipped.
    ~ShareViewer() {
        for (JanusVideoRoomPlugin *h : {subscriber_, admin_}) {
            if (h != nullptr) {
                try {
                    await(h->dispose(), 5s);
                } catch (...) {
                }
            }
        }
        if (session_ != nullptr) {
            session_->dispose();
        }
    }

    // Fails unless the session has an id and the admin handle attaches.
    bool open() {
        session_ = await(client_->createSession(), 30s);
        if (session_ == nullptr || !session_->sessionId()) {
            return false;
        }
        admin_ = await(session_->attach<JanusVideoRoomPlugin>(), 30s);
        return admin_ != nullptr;
    }
    bool createRoom() {
        // Creates the VideoRoom for this test's call with its pin, up to four publishers and VP8;
        // succeeds only when the reply says created.
        const QJsonObject body{
            {"request", "create"}, {"room", kCall}, {"pin", kPin}, {"publishers", 4}, {"videocodec", "vp8"}};
        return dataOf(await(admin_->send(body), 30s)).value("videoroom").toString() == QLatin1String("created");
    }
    // The publishers in the room: display name → feed id.
    QMap<QString, QString> publishers() {
        // Keeps only participants flagged as publishers. The id goes through QVariant, so a
        // numeric feed id still becomes a string.
        const QJsonObject data = dataOf(await(admin_->send({{"request", "listparticipants"}, {"room", kCall}}), 30s));
        QMap<QString, QString> out;
        for (const QJsonValue &p : data.value("participants").toArray()) {
            const QJsonObject o = p.toObject();
            if (o.value("publisher").toBool()) {
                out.insert(o.value("display").toString(), o.value("id").toVariant().toString());
            }
        }
        return out;
    }
    bool subscribe(const QString &feed) {
        subscriber_ = await(session_->attach<JanusVideoRoomPlugin>(), 30s);
        if (subscriber_ == nullptr) {
            return false;
        }
        // The gateway sends its offer as an event after the join. An immediately invoked coroutine
        // applies the offer, answers it, sends start and then sets subscribed_.
        QObject::connect(subscriber_, &JanusPlugin::handleMessages, subscriber_, [this](const EventMessage &m) {
            if (m.jsep && m.jsep->type == QLatin1String("offer")) {
                // The coroutine takes its inputs as parameters, not captures, because a temporary
                // lambda object is destroyed at its first suspension, while parameters are copied
                // into the coroutine frame.
                [](JanusVideoRoomPlugin *s, SessionDescription offer, bool *done) -> QCoro::Task<void> {
                    co_await s->handleRemoteJsep(offer);
                    const SessionDescription answer = co_await s->createAnswer();
                    const QJsonObject start{{QStringLiteral("request"), QStringLiteral("start")}};
                    co_await s->send(start, answer);
                    *done = true;
                }(subscriber_, *m.jsep, &subscribed_);
            }
        });
        const QJsonObject join{{"request", "join"},
                               {"ptype", "subscriber"},
                               {"room", kCall},
                               {"pin", kPin},
                               {"streams", QJsonArray{QJsonObject{{"feed", feed}}}}};
        await(subscriber_->send(join), 30s);
        // Succeeds once the answer and the start request have been sent, within 30 s.
        return waitUntil([&] { return subscribed_; }, 30s);
    }
    // The newest complete decoded frame (the one before the newest, which may be half written).
    QImage frame() const {
        const QStringList files = QDir(frames_).entryList({"f*.png"}, QDir::Files, QDir::Name);
        // With fewer than two files there is no complete frame yet; callers poll until one
        // appears.
        if (files.size() < 2) {
            return {};
        }
        return QImage(frames_ + u'/' + files.at(files.size() - 2));
    }

private:
    QString frames_;
    std::shared_ptr<gst::GstWebRtcEngine> engine_;
    std::unique_ptr<JanusClient> client_;
    JanusSession *session_ = nullptr;
    JanusVideoRoomPlugin *admin_ = nullptr;
    JanusVideoRoomPlugin *subscriber_ = nullptr;
    bool subscribed_ = false;
};

// Each channel must be within 59 of the wanted value, which leaves room for the loss of VP8
// coding.
bool near(QRgb pixel, QColor wanted) {
    return std::abs(qRed(pixel) - wanted.red()) < 60 && std::abs(qGreen(pixel) - wanted.green()) < 60 &&
           std::abs(qBlue(pixel) - wanted.blue()) < 60;
}

class ShareGatewayTest : public ::testing::Test {
protected:
    // One Xvfb server for the whole suite. DISPLAY is pointed at it before XOpenDisplay(nullptr),
    // which reads DISPLAY.
    static void SetUpTestSuite() {
        xvfb = new XvfbServer;
        ASSERT_TRUE(xvfb->start(kScreenWidth, kScreenHeight));
        qputenv("DISPLAY", xvfb->display().toLocal8Bit());
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
    }
    static void TearDownTestSuite() {
        if (display != nullptr) {
            XCloseDisplay(display);
        }
        delete xvfb;
    }

    // Builds the rooms first, then the voice, then the cubit and the engine; the voice must have
    // its bridge before the engine is given it.
    void SetUp() override {
        url = qEnvironmentVariable("JANUS_TEST_URL");
        clientIp = qEnvironmentVariable("JANUS_TEST_CLIENT_IP");
        ASSERT_FALSE(url.isEmpty()) << "run through tests/support/janus/scripts/with_janus.sh";
        ASSERT_TRUE(dir.isValid());
        // A fresh call id for each test, since rooms outlive a test on the shared gateway.
        kCall = QStringLiteral("share-") +
                QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()).left(40);
        LoggerRepository::instance().setSink([this](const QString &line) { printed << line; });
        capturer = std::make_unique<DesktopCapturer>();

        // The agent creates the call's room with its pin before the voice joins, and the viewer
        // creates the VideoRoom for the share.
        agent = std::make_unique<calls_test::GatewayAgent>(url, clientIp, 660, dir.filePath("agent.pcm"));
        ASSERT_TRUE(agent->open());
        ASSERT_TRUE(agent->createRoom(kCall, kPin));
        viewer = std::make_unique<ShareViewer>(url, clientIp, dir.path());
        ASSERT_TRUE(viewer->open());
        ASSERT_TRUE(viewer->createRoom());

        AudioBridgeVoice::Options voiceOptions;
        // The voice engine sends a live sine wave as its microphone and resolves display source
        // ids through the capturer, so a shared source maps to the capturer's pipeline.
        voiceOptions.engine = [this] {
            IceSettings ice;
            ice.localAddresses = {clientIp};
            gst::PlayoutSettings playout;
            playout.audioSink = QStringLiteral("fakesink sync=false");
            CaptureSettings capture;
            capture.microphone = QStringLiteral("audiotestsrc is-live=true wave=sine volume=0.3 freq=440");
            auto engine = std::make_shared<gst::GstWebRtcEngine>(ice, playout, capture);
            engine->mediaDevices().setDisplaySourceResolver(
                [this](const QString &id) { return capturer->pipelineFor(id); });
            return engine;
        };
        voice = std::make_unique<AudioBridgeVoice>(voiceOptions);
        // Joins the voice with the call id, the name Ada, the pin and the gateway url.
        await(voice->setup({kCall, QStringLiteral("Ada"), kPin, QString(), url}, {}), 60s);
        ASSERT_TRUE(voice->hasBridge());

        dio = std::make_unique<DioClient>(
            DioClientOptions{std::chrono::seconds(5), ConnectivityService::fromFunction([] { return false; })});
        repository = std::make_unique<AuthRepository>(*dio, LoggerRepository::instance());
        calls = std::make_unique<CallCubit>(*repository, LoggerRepository::instance(),
                                            []() -> QCoro::Task<QString> { co_return QStringLiteral("desktop-1"); });
        AppCallData call;
        call.state = QStringLiteral("incoming");
        call.uuid = kCall;
        call.callStatus = CallStatus::connected;
        call.clientName = QStringLiteral("Ada");
        call.callPin = kPin;
        call.token = QStringLiteral("unused");
        call.endpoint = url;
        CallState state;
        state.ongoingCall = call;
        state.audioBridgeConnected = true;
        calls->emit(state);

        ScreenShareEngine::Services s;
        s.callCubit = calls.get();
        s.voice = voice.get();
        s.session = [this] { return voice->session(); };
        // Attaches the real VideoRoom publisher on the voice's session. Its picker returns
        // whatever the test set in picked, so an empty value acts as a cancel.
        s.attachPublisher = [this](JanusSession *session) {
            return VideoRoomSharePublisher::attach(
                session, voice->client(),
                [this](QObject *) -> QCoro::Task<std::optional<DesktopSource>> { co_return picked; },
                [this](const DesktopSource &source) { return capturer->describe(source); });
        };
        s.pickerContext = [this] { return &context; };
        s.remoteControlEnded = [this](QString callId, QString reason) -> QCoro::Task<void> {
            ended << callId + u' ' + reason;
            co_return;
        };
        s.log = [this](const QString &line) { printed << line; };
        // Built with the default timing, unlike the fake-based tests.
        share = std::make_unique<ScreenShareEngine>(s);
    }
    void TearDown() override {
        // The engine goes first, before the voice and session it uses are disposed.
        share.reset();
        if (voice) {
            await(voice->dispose(), 20s);
        }
        viewer.reset();
        agent.reset();
        LoggerRepository::instance().resetSink();
    }

    // Relies on SetUp having placed a call in the cubit.
    bool sharing() const { return calls->state().ongoingCall->isScreenSharing; }

    // Shares `source`, subscribes as the agent and waits for a decoded frame.
    QImage shareAndView(const DesktopSource &source) {
        picked = source;
        await(share->toggle(false), 60s);
        EXPECT_TRUE(sharing()) << printed.join('\n').toStdString();
        QString feed;
        // Polls the room until a publisher named Ada_screenshare appears; feed holds the last
        // value read.
        waitUntil([&] { return !(feed = viewer->publishers().value("Ada_screenshare")).isEmpty(); }, 30s);
        EXPECT_FALSE(feed.isEmpty()) << "the share never appeared in the room";
        if (feed.isEmpty() || !viewer->subscribe(feed)) {
            return {};
        }
        QImage frame;
        // Polls until the viewer has a complete frame or 30 s pass; on timeout the returned image
        // is null.
        waitUntil([&] { return !(frame = viewer->frame()).isNull(); }, 30s);
        return frame;
    }

    static inline XvfbServer *xvfb = nullptr;
    static inline Display *display = nullptr;
    QString url;
    QString clientIp;
    QTemporaryDir dir;
    QObject context;
    std::unique_ptr<DesktopCapturer> capturer;
    std::unique_ptr<calls_test::GatewayAgent> agent;
    std::unique_ptr<ShareViewer> viewer;
    std::unique_ptr<AudioBridgeVoice> voice;
    std::unique_ptr<DioClient> dio;
    std::unique_ptr<AuthRepository> repository;
    std::unique_ptr<CallCubit> calls;
    std::unique_ptr<ScreenShareEngine> share;
    std::optional<DesktopSource> picked;
    QStringList ended;
    QStringList printed;
};

TEST_F(ShareGatewayTest, TheAgentSeesTheSharedWindowAndTheUsersStopEndsIt) {
    // The window spans x 100 to 419 and y 80 to 319, red on its left 160 columns and blue on the
    // right.
    ColourWindow window(display, QRect(100, 80, 320, 240), "share-target");
    // Checks that the capturer lists the window before it is shared.
    const QList<DesktopCapturer::Source> listed = await(capturer->getSources({DesktopCapturer::SourceType::Window}));
    ASSERT_TRUE(std::any_of(listed.cbegin(), listed.cend(),
                            [](const DesktopCapturer::Source &s) { return s.name == "share-target"; }));

    const QImage frame = shareAndView({QStringLiteral("window:%1").arg(window.id()), QStringLiteral("share-target")});
    ASSERT_FALSE(frame.isNull());
    // When SHARE_FRAMES_DIR is set, the frame is also kept there.
    if (const QByteArray keep = qgetenv("SHARE_FRAMES_DIR"); !keep.isEmpty()) {
        frame.save(QString::fromLocal8Bit(keep) + QStringLiteral("/window.png"));
    }
    // A shared window arrives at the window's own size, not the screen's.
    EXPECT_EQ(frame.size(), QSize(320, 240));
    // Column 80 lies in the red half (0 to 159) and column 240 in the blue half.
    EXPECT_TRUE(near(frame.pixel(80, 120), Qt::red)) << QColor(frame.pixel(80, 120)).name().toStdString();
    EXPECT_TRUE(near(frame.pixel(240, 120), Qt::blue)) << QColor(frame.pixel(240, 120)).name().toStdString();
    ASSERT_TRUE(share->sharedSource());
    EXPECT_EQ(share->sharedSource()->windowId, window.id());

    // A toggle while sharing is the user's stop, which tells the backend.
    await(share->toggle(false), 30s);
    EXPECT_FALSE(sharing());
    EXPECT_EQ(ended, QStringList{kCall + " screen_share_stopped"});
    // The publisher leaves the room, while the voice stays up.
    EXPECT_TRUE(waitUntil([&] { return !viewer->publishers().contains("Ada_screenshare"); }, 10s));
    EXPECT_TRUE(voice->hasBridge());  // the call goes on
}

TEST_F(ShareGatewayTest, TheWholeScreenIsSharedAndTheHangUpStopsIt) {
    // A window covering the whole 800 by 800 screen, so the screen shows the same two halves.
    ColourWindow window(display, QRect(0, 0, kScreenWidth, kScreenHeight), "full-screen colours");
    const QImage frame = shareAndView({QStringLiteral("screen:0"), QStringLiteral("Entire screen")});
    ASSERT_FALSE(frame.isNull());
    if (const QByteArray keep = qgetenv("SHARE_FRAMES_DIR"); !keep.isEmpty()) {
        frame.save(QString::fromLocal8Bit(keep) + QStringLiteral("/screen.png"));
    }
    EXPECT_EQ(frame.size(), QSize(kScreenWidth, kScreenHeight));
    // Column 200 falls in the red half and column 600 in the blue half, out of 800.
    EXPECT_TRUE(near(frame.pixel(200, 400), Qt::red));
    EXPECT_TRUE(near(frame.pixel(600, 400), Qt::blue));
    ASSERT_TRUE(share->sharedSource());
    EXPECT_EQ(share->sharedSource()->screenRegion, QRect(0, 0, kScreenWidth, kScreenHeight));

    await(share->dispose(), 30s);  // the hang-up's teardown
    EXPECT_FALSE(sharing());
    // The teardown sends no backend notice.
    EXPECT_TRUE(ended.isEmpty());
    EXPECT_TRUE(waitUntil([&] { return !viewer->publishers().contains("Ada_screenshare"); }, 10s));
}

TEST_F(ShareGatewayTest, ACancelledPickerLeavesTheCallRunningWithoutAShare) {
    // An empty pick makes the publisher's picker answer as a cancel.
    picked.reset();
    await(share->toggle(false), 30s);
    EXPECT_FALSE(sharing());
    EXPECT_FALSE(calls->state().isScreenSharingLoading);
    EXPECT_TRUE(voice->hasBridge());
    // No share publisher ever entered the VideoRoom.
    EXPECT_TRUE(viewer->publishers().isEmpty());
    EXPECT_TRUE(std::any_of(printed.cbegin(), printed.cend(), [](const QString &l) {
        return l.contains("Screen share permission denied or media init failed");
    }));
}

}  // namespace
