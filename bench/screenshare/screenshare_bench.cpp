// What a screen share costs and how late it arrives:
//  1. the CPU this process spends capturing a 1920x1080 X screen and encoding it at the top
//     tier (the sender's element chain, 30 frames a second, VP8 at 3.5 Mbit/s), once with
//     a static desktop and once with content that changes every frame;
//  2. glass-to-glass latency against the real gateway (root: private network namespaces):
//     a colour change on the X display until the agent's decoded frame shows it, with the
//     agent's jitter buffer lowered; the median of N changes.
// Usage (through with_janus.sh): screenshare_bench [changes]
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTimer>

#include <gst/gst.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "../../tests/calls/gateway_agent.h"
#include "blocs/call/call_cubit.h"
#include "blocs/voip/audio_bridge_voice.h"
#include "blocs/voip/screen_share/screen_share_engine.h"
#include "blocs/voip/screen_share/video_room_share_publisher.h"
#include "data/api/auth_repository.h"
#include "data/api/dio_client.h"
#include "data/logger/logger_repository.h"
#include "engine/debug_print.h"
#include "event_loop.h"
#include "relvane/plugin/plugin_kinds.h"
#include "relvane/session/janus_client.h"
#include "relvane/session/janus_session.h"
#include "relvane/transport/websocket_janus_transport.h"
#include "relvane/webrtc/gst/gst_webrtc_engine.h"
#include "xvfb_server.h"

// Xlib last: its macros clash with Qt's names.
#include <X11/Xlib.h>

using namespace std::chrono_literals;
using namespace relvane;
using testing_support::await;
using testing_support::spin;
using testing_support::waitUntil;

namespace {

// Uses the process CPU clock, which sums every thread of this process, so GStreamer's streaming
// and encoder threads count as well as the Qt thread that paints.
double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// A full-screen window on the private display, repainted on demand.
struct Canvas {
    // The display is borrowed, not owned: the destructor still uses it, so it must stay open until
    // every Canvas is gone.
    Display *display = nullptr;
    Window window = 0;
    GC gc = nullptr;
    int width = 0;
    int height = 0;

    // The window has no border and a 0x303030 background, and it is mapped raised so it lies above
    // earlier windows; the final XSync makes it exist on the server before anyone captures it.
    Canvas(Display *d, int x, int y, int w, int h) : display(d), width(w), height(h) {
        window = XCreateSimpleWindow(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(w), static_cast<unsigned>(h),
                                     0, 0, 0x303030);
        XStoreName(d, window, "bench canvas");
        XMapRaised(d, window);
        gc = XCreateGC(d, window, 0, nullptr);
        XSync(d, False);
    }
    // Runs with the display still open: main never closes the display on the latency path, so the
    // target canvas is torn down here at return.
    ~Canvas() {
        XFreeGC(display, gc);
        XDestroyWindow(display, window);
        XSync(display, False);
    }
    // XSync returns only after the server has handled the fill, so a caller that starts a clock
    // afterwards times delivery, not drawing.
    void fill(unsigned long rgb) {
        XSetForeground(display, gc, rgb);
        XFillRectangle(display, window, gc, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
        XSync(display, False);
    }
    // A frame of moving content: bands that shift and change colour.
    void animate(int frame) {
        // Twelve bands, each height/12 tall (90 rows at 1080), start at x = (frame*16) % width -
        // width/2; at width 1920, frame 0 starts at -960 and frame 60 at 0, so the bands slide
        // right by 16 pixels per frame.
        for (int band = 0; band < 12; ++band) {
            // Each channel is its own linear step mod 256; frame 0, band 1 gives R 40, G 90, B 20,
            // that is 0x285a14.
            const unsigned long rgb =
                static_cast<unsigned long>(((frame * 7 + band * 40) % 256) << 16 |
                                           ((frame * 3 + band * 90) % 256) << 8 | ((frame * 11 + band * 20) % 256));
            XSetForeground(display, gc, rgb);
            const int h = height / 12;
            XFillRectangle(display, window, gc, (frame * 16) % width - width / 2, band * h,
                           static_cast<unsigned>(width), static_cast<unsigned>(h));
        }
        XSync(display, False);
    }
};

// The sender's chain on a 1920x1080 screen at the top tier, for `seconds`; the process's CPU
// while it runs, in percent of one core.
double encodeCpu(Canvas &canvas, bool moving, int seconds) {
    // endx and endy are inclusive coordinates, hence width-1 and height-1; use-damage=false grabs
    // whole frames, the leaky queue drops its oldest buffers past 200 ms, and fakesink sync=false
    // leaves only the videorate elements to pace the chain.
    const QString description =
        QStringLiteral(
            "ximagesrc startx=0 starty=0 endx=%1 endy=%2 use-damage=false show-pointer=true ! "
            "videorate drop-only=true max-rate=30 ! queue max-size-time=200000000 leaky=2 ! valve ! "
            "videoconvert ! videorate drop-only=true max-rate=60 ! "
            "vp8enc deadline=1 target-bitrate=3500000 keyframe-max-dist=60 cpu-used=8 "
            "error-resilient=1 end-usage=1 ! rtpvp8pay pt=96 picture-id-mode=2 ! fakesink sync=false")
            .arg(canvas.width - 1)
            .arg(canvas.height - 1);
    GError *error = nullptr;
    GstElement *pipeline = gst_parse_launch(description.toUtf8().constData(), &error);
    // A pipeline that cannot be built yields -1, which main prints as a percentage.
    if (pipeline == nullptr) {
        fprintf(stderr, "pipeline: %s\n", error ? error->message : "?");
        return -1;
    }
    // Both runs start from this flat fill, and the static run keeps it for its whole length.
    canvas.fill(0x2060a0);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    int frame = 0;
    QTimer painter;
    // frame is captured by reference and advances on each tick, so every repaint draws the next
    // step of the animation.
    QObject::connect(&painter, &QTimer::timeout, [&] { canvas.animate(frame++); });
    if (moving) {
        // 33 ms is about 30 repaints a second, matching the capture rate.
        painter.start(33);
    }
    // Two seconds let the pipeline reach PLAYING and the encoder settle before CPU is counted.
    spin(2s);  // warm-up
    const double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    spin(std::chrono::seconds(seconds));
    // CPU seconds over wall seconds, in percent: 4.2 s of CPU over 10.0 s of wall time gives 42 %;
    // with several threads busy it can go above 100.
    const double share = 100.0 * (cpuSeconds() - cpu0) / (static_cast<double>(wall.elapsed()) / 1000.0);
    painter.stop();
    // The pipeline is set to NULL before the unref so that its elements release what they hold.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return share;
}

// A VideoRoom reply carries its body under plugindata.data; a missing reply (await gave up) yields
// an empty object, so callers read empty strings and false instead of dereferencing nothing.
QJsonObject dataOf(const std::optional<QJsonObject> &reply) {
    return reply ? reply->value("plugindata").toObject().value("data").toObject() : QJsonObject{};
}

// The same id serves as the VideoRoom room, the voice call and the call's uuid, so the sharer and
// the viewer meet in one room.
const QString kCall = QStringLiteral("bench-share");
const QString kPin = QStringLiteral("bench-pin");

// The agent: subscribes to the share and writes raw decoded RGB frames into one file.
struct Viewer {
    std::shared_ptr<gst::GstWebRtcEngine> engine;
    std::unique_ptr<JanusClient> client;
    JanusSession *session = nullptr;
    // The handle that creates the room and lists participants; subscribing uses a second handle.
    JanusVideoRoomPlugin *admin = nullptr;
    JanusVideoRoomPlugin *subscriber = nullptr;
    // Set by the answer coroutine in subscribe once its start request has gone out; subscribe
    // polls it.
    bool subscribed = false;

    // ICE is limited to the given address; decoded video is converted to RGB and appended,
    // unbuffered (buffer-mode=2), to one file, so lastCentre can read a frame soon after it is
    // decoded; the 20 ms jitter latency shortens the receive path.
    Viewer(const QString &url, const QString &ip, const QString &rawPath) {
        IceSettings ice;
        ice.localAddresses = {ip};
        gst::PlayoutSettings playout;
        playout.audioSink = QStringLiteral("fakesink sync=false");
        playout.videoSink =
            QStringLiteral("video/x-raw,format=RGB ! filesink buffer-mode=2 sync=false location=") + rawPath;
        playout.jitterLatencyMs = 20;
        engine = std::make_shared<gst::GstWebRtcEngine>(ice, playout, CaptureSettings{});
        JanusClient::Options options;
        options.engine = engine;
        client = std::make_unique<JanusClient>(new WebSocketJanusTransport(QUrl(url), 30s), QList<IceServer>{},
                                               std::nullopt, options);
    }
    // Each step short-circuits: a missing session or handle, or a reply other than "created",
    // gives false.
    bool open() {
        session = await(client->createSession(), 30s);
        admin = session ? await(session->attach<JanusVideoRoomPlugin>(), 30s) : nullptr;
        if (admin == nullptr) {
            return false;
        }
        const QJsonObject create{
            {"request", "create"}, {"room", kCall}, {"pin", kPin}, {"publishers", 4}, {"videocodec", "vp8"}};
        return dataOf(await(admin->send(create), 30s)).value("videoroom").toString() == QLatin1String("created");
    }
    // Returns the id of the first publishing participant with this display name, made a string
    // through QVariant; empty until that publisher is listed, so main polls.
    QString feed(const QString &display) {
        const QJsonObject data = dataOf(await(admin->send({{"request", "listparticipants"}, {"room", kCall}}), 30s));
        for (const QJsonValue &p : data.value("participants").toArray()) {
            if (p.toObject().value("display").toString() == display && p.toObject().value("publisher").toBool()) {
                return p.toObject().value("id").toVariant().toString();
            }
        }
        return {};
    }
    // The handler is connected before the join is sent so the offer that follows the join cannot
    // be missed.
    bool subscribe(const QString &feedId) {
        subscriber = await(session->attach<JanusVideoRoomPlugin>(), 30s);
        QObject::connect(subscriber, &JanusPlugin::handleMessages, subscriber, [this](const EventMessage &m) {
            if (m.jsep && m.jsep->type == QLatin1String("offer")) {
                // The lambda captures nothing and takes its values as parameters, which C++ copies
                // into the coroutine frame, so they outlive this handler call; it answers the
                // offer, sends start with the answer, then sets the flag.
                [](JanusVideoRoomPlugin *s, SessionDescription offer, bool *done) -> QCoro::Task<void> {
                    co_await s->handleRemoteJsep(offer);
                    const SessionDescription answer = co_await s->createAnswer();
                    const QJsonObject start{{QStringLiteral("request"), QStringLiteral("start")}};
                    co_await s->send(start, answer);
                    *done = true;
                }(subscriber, *m.jsep, &subscribed);
            }
        });
        // The join reply is not checked: success is judged only by the answer having been sent.
        await(subscriber->send({{"request", "join"},
                                {"ptype", "subscriber"},
                                {"room", kCall},
                                {"pin", kPin},
                                {"streams", QJsonArray{QJsonObject{{"feed", feedId}}}}}),
              30s);
        return waitUntil([&] { return subscribed; }, 30s);
    }
};

// The centre pixel of the last complete frame in the raw file, as 0xRRGGBB; -1 when none.
long lastCentre(QFile &raw, int width, int height) {
    // Frames are width*height*3 bytes, 230400 at 320x240; a file of 500000 bytes holds two
    // complete frames, so the last starts at 230400 and the trailing partial frame is ignored.
    const qint64 frameBytes = static_cast<qint64>(width) * height * 3;
    const qint64 size = raw.size();
    if (size < frameBytes) {
        return -1;
    }
    const qint64 last = (size / frameBytes - 1) * frameBytes;
    // Offset of row height/2, column width/2: (120*320 + 160)*3 = 115680 bytes into the frame.
    const qint64 centre = last + (static_cast<qint64>(height / 2) * width + width / 2) * 3;
    uchar rgb[3];
    if (!raw.seek(centre) || raw.read(reinterpret_cast<char *>(rgb), 3) != 3) {
        return -1;
    }
    return static_cast<long>(rgb[0]) << 16 | static_cast<long>(rgb[1]) << 8 | rgb[2];
}

// Each channel may differ by up to 59, leaving room for VP8 and colour-conversion loss; -1 reads
// as 255 in every channel, so it matches none of the pure primaries the loop tests.
bool nearColour(long pixel, unsigned long rgb) {
    const auto channel = [](long v, int shift) { return static_cast<int>((v >> shift) & 0xff); };
    return std::abs(channel(pixel, 16) - channel(static_cast<long>(rgb), 16)) < 60 &&
           std::abs(channel(pixel, 8) - channel(static_cast<long>(rgb), 8)) < 60 &&
           std::abs(channel(pixel, 0) - channel(static_cast<long>(rgb), 0)) < 60;
}

}  // namespace

int main(int argc, char **argv) {
    // Qt shows no windows here; all drawing goes straight through Xlib, so Qt needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    gst_init(nullptr, nullptr);
    // At least 3 changes, 20 by default; a non-numeric argument reads as 0 and so becomes 3.
    const int changes = argc > 1 ? std::max(3, atoi(argv[1])) : 20;
    DebugPrint::setSink([](const QString &) {});
    LoggerRepository::instance().setSink([](const QString &) {});

    XvfbServer xvfb;
    if (!xvfb.start(1920, 1080)) {
        fprintf(stderr, "no X server\n");
        return 1;
    }
    // DISPLAY is set before XOpenDisplay(nullptr) and before any capture starts, so the canvas,
    // ximagesrc and the share engine all use the private server.
    qputenv("DISPLAY", xvfb.display().toLocal8Bit());
    Display *display = XOpenDisplay(nullptr);
    {
        // This full-screen canvas lives only in this scope, so it is gone before the latency
        // window is created and cannot cover it.
        Canvas screen(display, 0, 0, 1920, 1080);
        const double still = encodeCpu(screen, false, 10);
        const double moving = encodeCpu(screen, true, 10);
        printf("capture-to-encoded CPU, 1920x1080 at the top tier (30 fps captured, 3.5 Mbit/s VP8):\n");
        printf("  static desktop: %.1f %% of one core (target < 50 %%)\n", still);
        printf("  moving content: %.1f %% of one core\n", moving);
        fflush(stdout);
    }

    const QString url = qEnvironmentVariable("JANUS_TEST_URL");
    const QString ip = qEnvironmentVariable("JANUS_TEST_CLIENT_IP");
    // Without the gateway's address only the CPU figures are produced, and the run still succeeds.
    if (url.isEmpty()) {
        printf("glass-to-glass latency: skipped (run through tests/support/janus/scripts/with_janus.sh)\n");
        XCloseDisplay(display);
        return 0;
    }
    QTemporaryDir dir;
    const QString rawPath = dir.filePath(QStringLiteral("frames.raw"));
    calls_test::GatewayAgent agent(url, ip, 660, dir.filePath(QStringLiteral("agent.pcm")));
    Viewer viewer(url, ip, rawPath);
    // Set-up stops at the first step that fails.
    if (!agent.open() || !agent.createRoom(kCall, kPin) || !viewer.open()) {
        fprintf(stderr, "gateway set-up failed\n");
        return 1;
    }
    AudioBridgeVoice::Options voiceOptions;
    // Each call builds a fresh engine bound to the test address, with a silent live microphone and
    // discarded audio.
    voiceOptions.engine = [ip] {
        IceSettings ice;
        ice.localAddresses = {ip};
        gst::PlayoutSettings playout;
        playout.audioSink = QStringLiteral("fakesink sync=false");
        CaptureSettings capture;
        capture.microphone = QStringLiteral("audiotestsrc is-live=true wave=silence");
        auto engine = std::make_shared<gst::GstWebRtcEngine>(ice, playout, capture);
        return engine;
    };
    AudioBridgeVoice voice(voiceOptions);
    await(voice.setup({kCall, QStringLiteral("Ada"), kPin, QString(), url}, {}), 60s);

    DioClient dio(DioClientOptions{5s, ConnectivityService::fromFunction([] { return false; })});
    AuthRepository repository(dio, LoggerRepository::instance());
    CallCubit calls(repository, LoggerRepository::instance(),
                    []() -> QCoro::Task<QString> { co_return QStringLiteral("bench"); });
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
    calls.emit(state);

    // The shared region: a window of 320x240 captured by its id, as a window share is.
    Canvas target(display, 200, 200, 320, 240);
    // Starts red; the loop begins with blue, so the first change is visible.
    target.fill(0xff0000);
    QObject context;
    ScreenShareEngine::Services s;
    s.callCubit = &calls;
    s.voice = &voice;
    s.session = [&voice] { return voice.session(); };
    s.attachPublisher = [&voice, &target](JanusSession *session) {
        // The source id is "window:" plus the X window id, and the picker coroutine returns it at
        // once, so the share captures this window without asking anyone.
        const QString id = QStringLiteral("window:%1").arg(target.window);
        return VideoRoomSharePublisher::attach(session, voice.client(),
                                               [id](QObject *) -> QCoro::Task<std::optional<DesktopSource>> {
                                                   co_return DesktopSource{id, QStringLiteral("bench canvas")};
                                               },
                                               {});
    };
    s.pickerContext = [&context] { return &context; };
    s.logError = [](const QString &line) { fprintf(stderr, "%s\n", qPrintable(line)); };
    // Progress lines are printed only when SHARE_BENCH_LOG is set; errors always go to stderr.
    if (qEnvironmentVariableIsSet("SHARE_BENCH_LOG")) {
        s.log = s.logError;
    }
    ScreenShareEngine share(s);
    await(share.toggle(false), 60s);
    QString feed;
    // The assignment inside the predicate keeps the last lookup, so feed holds the id once the
    // wait succeeds and stays empty on timeout.
    waitUntil([&] { return !(feed = viewer.feed(QStringLiteral("Ada_screenshare"))).isEmpty(); }, 30s);
    if (feed.isEmpty() || !viewer.subscribe(feed)) {
        fprintf(stderr, "the share did not reach the agent (sharing: %d, feed: %s)\n",
                calls.state().ongoingCall->isScreenSharing ? 1 : 0, qPrintable(feed));
        return 1;
    }
    QFile raw(rawPath);
    // Waits for more than ten frames' worth of bytes so the stream is flowing; on timeout the code
    // goes on and fails only if the file cannot be opened.
    waitUntil([&] { return raw.exists() && raw.size() > 320 * 240 * 3 * 10; }, 30s);
    if (!raw.open(QIODevice::ReadOnly)) {
        fprintf(stderr, "no decoded frames\n");
        return 1;
    }
    spin(1s);
    QList<double> samples;
    // Consecutive colours differ by 255 in two channels, so nearColour cannot take the previous
    // frame for the new colour.
    const unsigned long colours[] = {0x0000ff, 0x00ff00, 0xff0000};
    for (int i = 0; i < changes; ++i) {
        const unsigned long colour = colours[i % 3];
        QElapsedTimer clock;
        target.fill(colour);
        // fill has already synced with the server, so timing starts once the pixels are on the X
        // screen.
        clock.start();
        // Changes not seen within 3 s give no sample but still count in the total printed below.
        const bool seen = waitUntil([&] { return nearColour(lastCentre(raw, 320, 240), colour); }, 3s);
        if (seen) {
            samples << static_cast<double>(clock.nsecsElapsed()) / 1e6;
        }
        spin(300ms);
    }
    std::sort(samples.begin(), samples.end());
    if (samples.isEmpty()) {
        printf("glass-to-glass latency: no change arrived\n");
    } else {
        printf("glass-to-glass latency, 320x240 window, agent jitter buffer 20 ms, %lld of %d changes seen:\n",
               static_cast<long long>(samples.size()), changes);
        // samples[size/2] is the upper of the two middle values when the count is even.
        printf("  median %.1f ms (target 150 ms), min %.1f ms, max %.1f ms\n", samples[samples.size() / 2],
               samples.first(), samples.last());
    }
    fflush(stdout);
    await(share.dispose(), 30s);
    await(voice.dispose(), 30s);
    return 0;  // the canvas still needs the display: it closes with the process
}
