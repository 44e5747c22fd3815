// Call latency and cost against the real gateway (run through with_janus.sh):
//   - accept to the agent hearing the client's first audio,
//   - accept to the client hearing the agent's first audio,
// each the median of N calls, and the CPU the client's process spends on one call in
// progress. The agent runs in a child process of this program (same network namespace),
// so the CPU figure is the client's alone: the median of three 10 s windows, with each
// thread's share and wake-ups per second (on a busy machine a wake-up costs far more, so
// the wake-ups compare runs better than the percentage does). Each window also checks that
// the voice flowed without gaps both ways: the share of its 20 ms blocks carrying the tone.
//   calls_bench [CALLS]            the measurement
//   calls_bench --agent URL IP ROOM PIN PCM   the agent (internal)

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <map>
#include <tuple>

#include <unistd.h>

#include "blocs/call/call_cubit.h"
#include "blocs/voip/audio_bridge_voice.h"
#include "blocs/voip/auth_repository_call_backend.h"
#include "blocs/voip/voip_cubit.h"
#include "data/api/auth_repository.h"
#include "data/api/dio_client.h"
#include "data/logger/logger_repository.h"
#include "engine/debug_print.h"
#include "event_loop.h"
#include "fake_backend.h"
#include "gateway_agent.h"
#include "relvane/plugin/plugin_kinds.h"
#include "tone_probe.h"

using namespace std::chrono_literals;
using namespace calls_test;
using testing_support::await;
using testing_support::spin;
using testing_support::waitUntil;

namespace {

constexpr int kClientTone = 440;
constexpr int kAgentTone = 660;

// First audio: the tone is in the last 60 ms of what was played.
bool firstHeard(const QString &path, double hz, double other) {
    const double level = toneLevel(path, hz, 0.06);
    return level > 0.02 && level > 4 * toneLevel(path, other, 0.06);
}

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// What each thread of this process spent so far, by thread name (threads of one name add
// up): CPU seconds and wake-ups (context switches), the cost of a call that carries small
// packets.
struct ThreadUse {
    double cpu = 0;
    double switches = 0;
};

std::map<QString, ThreadUse> threadUse() {
    std::map<QString, ThreadUse> out;
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(tid + QStringLiteral("/stat")));
        QFile status(tasks.filePath(tid + QStringLiteral("/status")));
        if (!stat.open(QIODevice::ReadOnly) || !status.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QByteArray line = stat.readAll();
        const qsizetype open = line.indexOf('(');
        const qsizetype close = line.lastIndexOf(')');
        if (open < 0 || close < open) {
            continue;
        }
        // After the name: state is field 3, utime and stime are fields 14 and 15.
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (fields.size() < 13) {
            continue;
        }
        ThreadUse &use = out[QString::fromUtf8(line.mid(open + 1, close - open - 1))];
        use.cpu += (fields[11].toDouble() + fields[12].toDouble()) / tick;
        for (const QByteArray &entry : status.readAll().split('\n')) {
            if (entry.startsWith("voluntary_ctxt_switches:") || entry.startsWith("nonvoluntary_ctxt_switches:")) {
                use.switches += entry.mid(entry.indexOf(':') + 1).trimmed().toDouble();
            }
        }
    }
    return out;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : (n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
}

int runAgent(const QStringList &args) {
    GatewayAgent agent(args[0], args[1], kAgentTone, args[4]);
    if (!agent.open() || !agent.createRoom(args[2], args[3]) || !agent.join(args[2], args[3])) {
        std::cout << "failed" << std::endl;
        return 1;
    }
    std::cout << "ready" << std::endl;
    // Lives until the parent closes its input.
    bool closed = false;
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char c = 0;
        if (::read(0, &c, 1) <= 0) {
            closed = true;
            input.setEnabled(false);
        }
    });
    waitUntil([&] { return closed; }, 600s);
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    DebugPrint::setSink([](const QString &) {});
    LoggerRepository::instance().setSink([](const QString &) {});
    const QStringList args = app.arguments().mid(1);
    if (!args.isEmpty() && args[0] == "--agent") {
        return runAgent(args.mid(1));
    }
    const int callCount = args.isEmpty() ? 10 : args[0].toInt();
    const QString url = qEnvironmentVariable("JANUS_TEST_URL");
    const QString clientIp = qEnvironmentVariable("JANUS_TEST_CLIENT_IP");
    if (url.isEmpty()) {
        std::cerr << "run through tests/support/janus/scripts/with_janus.sh\n";
        return 2;
    }
    QTemporaryDir dir;
    const QString clientPcm = dir.filePath("client.pcm");
    const QString agentPcm = dir.filePath("agent.pcm");

    FakeBackend backend;
    backend.start();
    const qint64 clientId = backend.addClient("Ada Client", "ada@example.test", "pass-word");
    const qint64 agentId = backend.addAgent("Agnes Agent");
    const qint64 conversationId = backend.addConversation("Support", {clientId}, {agentId});
    const FakeTokens tokens = backend.issueTokens(clientId);
    DioClient dio(DioClientOptions{20s, ConnectivityService::fromFunction([] { return true; })});
    dio.hooks().defaultBaseUrlProvider = [&] { return backend.baseUrl(); };
    dio.hooks().accessTokenProvider = [&]() -> std::optional<QString> { return tokens.accessToken; };
    AuthRepository repository(dio, LoggerRepository::instance());
    const auto deviceId = []() -> QCoro::Task<QString> { co_return QStringLiteral("desktop-1"); };
    CallCubit calls(repository, LoggerRepository::instance(), deviceId);
    AuthRepositoryCallBackend callBackend(repository, calls);
    AudioBridgeVoice::Options voiceOptions;
    voiceOptions.engine = [&] {
        relvane::IceSettings ice;
        ice.localAddresses = {clientIp};
        relvane::gst::PlayoutSettings playout;
        playout.audioSink = pcmSinkFor(clientPcm);
        relvane::CaptureSettings capture;
        // 20 ms buffers, as the product's microphone delivers them.
        capture.microphone =
            QStringLiteral("audiotestsrc is-live=true samplesperbuffer=960 wave=sine volume=0.3 freq=%1")
                .arg(kClientTone);
        return std::make_shared<relvane::gst::GstWebRtcEngine>(ice, playout, capture);
    };
    voiceOptions.hasMicrophone = [] { return true; };
    AudioBridgeVoice voice(voiceOptions);
    VoipCubit::Services services;
    services.callCubit = &calls;
    services.backend = &callBackend;
    services.deviceId = deviceId;
    services.isLoggedIn = [] { return false; };  // no reconciler between the measured calls
    services.voice = &voice;
    VoipCubit::Timing timing;
    timing.reconcileDelay = 0ms;
    VoipCubit engine(services, timing);

    std::vector<double> toAgent, toClient;
    // The CPU of a call in progress: 10 s windows in the first calls, the process's own
    // time (the agent and the gateway run in other processes).
    constexpr int kCpuWindows = 3;
    std::vector<double> cpuShares;
    std::vector<double> agentCoverage, clientCoverage;
    std::vector<std::tuple<double, QString, double>> threadShares;  // % of a core, name, wake-ups/s
    QString opus;
    for (int i = 0; i < callCount; ++i) {
        const QString uuid = backend.addCall(conversationId, clientId, agentId);
        QFile::remove(agentPcm);
        QFile::remove(clientPcm);
        QProcess agent;
        agent.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        agent.start(QCoreApplication::applicationFilePath(), {"--agent", url, clientIp, uuid, "7319", agentPcm});
        if (!waitUntil([&] { return agent.canReadLine() || agent.state() == QProcess::NotRunning; }, 60s) ||
            agent.readLine().trimmed() != "ready") {
            std::cerr << "the agent did not join\n";
            return 1;
        }
        const QJsonObject record{{"state", "incoming"},      {"uuid", uuid},
                                 {"clientName", "Ada"},      {"callPin", "7319"},
                                 {"token", "gateway-token"}, {"endpoint", url}};
        engine.add(VoipEvents::IncomingCall{AppCallData::fromJson(record)});
        waitUntil([&] { return engine.state().callState.phase() == VoipCallState::Phase::ringing; }, 10s);

        const auto start = std::chrono::steady_clock::now();
        const auto since = [&] {
            return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        };
        engine.add(VoipEvents::AcceptCall{});
        double agentHeard = -1;
        double clientHeard = -1;
        waitUntil(
            [&] {
                if (agentHeard < 0 && firstHeard(agentPcm, kClientTone, kAgentTone)) {
                    agentHeard = since();
                }
                if (clientHeard < 0 && firstHeard(clientPcm, kAgentTone, kClientTone)) {
                    clientHeard = since();
                }
                return agentHeard >= 0 && clientHeard >= 0;
            },
            30s);
        if (agentHeard < 0 || clientHeard < 0) {
            std::cerr << "call " << i << ": no audio (agent " << agentHeard << ", client " << clientHeard << ")\n";
            return 1;
        }
        toAgent.push_back(agentHeard);
        toClient.push_back(clientHeard);
        if (i == 0) {
            if (relvane::JanusAudioBridgePlugin *handle = voice.handle()) {
                if (handle->peerConnection() && handle->peerConnection()->remoteDescription()) {
                    const QString sdp = handle->peerConnection()->remoteDescription()->sdp;
                    const auto rtpmap = QRegularExpression("a=rtpmap:(\\d+) opus/[^\\r\\n]*").match(sdp);
                    if (rtpmap.hasMatch()) {
                        opus = rtpmap.captured(0);
                        const auto fmtp = QRegularExpression("a=fmtp:" + rtpmap.captured(1) + " [^\\r\\n]*").match(sdp);
                        if (fmtp.hasMatch()) {
                            opus += "; " + fmtp.captured(0);
                        }
                    }
                }
            }
        }
        if (i < kCpuWindows) {
            spin(2s);  // settled
            const auto threads0 = threadUse();
            const double cpu0 = cpuSeconds();
            const auto wall0 = std::chrono::steady_clock::now();
            spin(10s);
            const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
            cpuShares.push_back(100 * (cpuSeconds() - cpu0) / wall);
            // The tone is sent at 0.3: a block at a third of that has lost most of its sound.
            agentCoverage.push_back(100 * toneCoverage(agentPcm, kClientTone, 9.5, 0.1));
            clientCoverage.push_back(100 * toneCoverage(clientPcm, kAgentTone, 9.5, 0.1));
            if (i == 0) {
                for (const auto &[name, use] : threadUse()) {
                    const auto before = threads0.find(name);
                    const ThreadUse was = before == threads0.end() ? ThreadUse{} : before->second;
                    const ThreadUse delta{100 * (use.cpu - was.cpu) / wall, (use.switches - was.switches) / wall};
                    if (delta.cpu >= 0.05 || delta.switches >= 1) {
                        threadShares.emplace_back(delta.cpu, name, delta.switches);
                    }
                }
                std::sort(threadShares.rbegin(), threadShares.rend());
            }
        }
        engine.add(VoipEvents::CallEnded{false, true});
        waitUntil([&] { return engine.state().callState.phase() == VoipCallState::Phase::idle && !voice.hasBridge(); },
                  20s);
        agent.closeWriteChannel();
        if (!agent.waitForFinished(10000)) {
            agent.kill();
            agent.waitForFinished(5000);
        }
        printf("call %2d: agent hears the client after %6.1f ms, the client hears the agent after %6.1f ms\n", i + 1,
               agentHeard, clientHeard);
    }
    printf("\nmedian of %d calls (target 600 ms each):\n", callCount);
    printf("  accept -> agent hears the client's first audio: %6.1f ms\n", median(toAgent));
    printf("  accept -> client hears the agent's first audio: %6.1f ms\n", median(toClient));
    if (!cpuShares.empty()) {
        printf(
            "CPU of the client's process during one call in progress: %.2f %% of one core, median of %zu "
            "10 s windows (range %.2f-%.2f %%; target < 3 %%)\n",
            median(cpuShares), cpuShares.size(), *std::min_element(cpuShares.begin(), cpuShares.end()),
            *std::max_element(cpuShares.begin(), cpuShares.end()));
        printf("  threads in the first window (%% of one core, wake-ups per second):\n");
        double wakeups = 0;
        for (const auto &[share, name, switches] : threadShares) {
            printf("    %-18s %5.2f %%  %6.1f/s\n", qPrintable(name), share, switches);
            wakeups += switches;
        }
        printf("    all threads: %.0f wake-ups per second", wakeups);
        printf("\n");
        printf(
            "  voice without gaps in those windows (20 ms blocks carrying the tone, lowest window): agent %.1f %%, "
            "client %.1f %%\n",
            *std::min_element(agentCoverage.begin(), agentCoverage.end()),
            *std::min_element(clientCoverage.begin(), clientCoverage.end()));
    }
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) == 3) {
        printf("load average at the end: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    }
    printf("negotiated Opus: %s\n", opus.isEmpty() ? "(not found in the answer)" : qPrintable(opus));
    return 0;
}
