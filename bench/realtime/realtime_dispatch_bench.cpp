// Decodes and dispatches publication frames through a connected client with
// one subscribed channel: the path every chat message takes. Prints the
// publications per second (Google Benchmark's items_per_second) and, after a
// million frames, how many heap blocks are still live compared with before.
#include "fake_realtime_server.h"
#include "realtime/client.h"
#include "realtime/frame_codec.h"
#include "realtime/proto/client_protocol.pb.h"
#include "realtime/subscription.h"

#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLoggingCategory>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>

// Live heap blocks of the whole process, to see that a steady stream allocates nothing that stays.
namespace {
std::atomic<long long> liveBlocks{0};
}

void *operator new(std::size_t size) {
    void *p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    liveBlocks.fetch_add(1, std::memory_order_relaxed);
    return p;
}
void operator delete(void *p) noexcept {
    if (p != nullptr) {
        liveBlocks.fetch_sub(1, std::memory_order_relaxed);
        std::free(p);
    }
}
void operator delete(void *p, std::size_t) noexcept {
    operator delete(p);
}

namespace realtime {
// Feeds frames to a client as if they came from its socket.
class ClientProbe {
public:
    static void feed(Client &client, const QByteArray &frame) { client.onFrame(frame); }
};
}  // namespace realtime

namespace {

using namespace std::chrono_literals;

const QString kChannel = QStringLiteral("chat:1");

// A 300-byte publication payload shaped like a chat message.
QByteArray payload() {
    QByteArray json = R"({"event":"message_sent","eventData":{"conversationId":1,"messageId":123456,)"
                      R"("senderClientId":42,"tempId":"b3f1c2d4","content":")";
    const int padding = 300 - int(json.size()) - 3;
    json.append(QByteArray(padding, 'x'));
    json.append("\"}}");
    return json;
}

QByteArray publicationFrame(int publications) {
    QByteArray frame;
    for (int i = 0; i < publications; ++i) {
        realtime::wire::Reply reply;
        reply.mutable_push()->set_channel(kChannel.toStdString());
        const QByteArray data = payload();
        reply.mutable_push()->mutable_pub()->set_data(data.constData(), std::size_t(data.size()));
        reply.mutable_push()->mutable_pub()->set_offset(quint64(i) + 1);
        realtime::frame::append(frame, reply);
    }
    return frame;
}

// One connected client with one subscribed channel, set up over loopback once.
struct Harness {
    FakeRealtimeServer server;
    std::unique_ptr<realtime::Client> client;
    realtime::Subscription *subscription = nullptr;
    long long received = 0;
    long long bytes = 0;

    bool start() {
        server.addConnectionToken(QStringLiteral("t"), QStringLiteral("1"));
        server.setChannelTokensRequired(false);
        if (!server.listen(0)) {
            return false;
        }
        realtime::ClientConfig config;
        config.token = QStringLiteral("t");
        client = std::make_unique<realtime::Client>(server.url(), config);
        subscription = client->newSubscription(kChannel);
        QObject::connect(subscription, &realtime::Subscription::publication,
                         [this](const realtime::Publication &publication) {
                             ++received;
                             bytes += publication.data.size();
                         });
        subscription->subscribe();
        client->connect();
        QDeadlineTimer deadline(10s);
        while (subscription->state() != realtime::SubscriptionState::Subscribed && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return subscription->state() == realtime::SubscriptionState::Subscribed;
    }
};

Harness *harness = nullptr;

void BM_DecodeAndDispatch(benchmark::State &state) {
    const int perFrame = int(state.range(0));
    const QByteArray frame = publicationFrame(perFrame);
    const long long before = harness->received;
    for (auto _ : state) {
        realtime::ClientProbe::feed(*harness->client, frame);
    }
    if (harness->received - before != state.iterations() * perFrame) {
        state.SkipWithError("publications were lost");
    }
    state.SetItemsProcessed(state.iterations() * perFrame);
    state.SetBytesProcessed(state.iterations() * frame.size());
}
BENCHMARK(BM_DecodeAndDispatch)->Arg(1)->Arg(16)->Unit(benchmark::kMicrosecond);

// Live heap blocks before and after a million one-publication frames.
void reportAllocationGrowth() {
    const QByteArray frame = publicationFrame(1);
    for (int i = 0; i < 10000; ++i) {  // warm the decoder's reusable objects
        realtime::ClientProbe::feed(*harness->client, frame);
    }
    const long long before = liveBlocks.load();
    const long long receivedBefore = harness->received;
    constexpr int kFrames = 1000000;
    for (int i = 0; i < kFrames; ++i) {
        realtime::ClientProbe::feed(*harness->client, frame);
    }
    const long long after = liveBlocks.load();
    std::printf(
        "allocation growth over %d frames: %lld live heap blocks (before %lld, after %lld); "
        "%lld publications delivered\n",
        kFrames, after - before, before, after, harness->received - receivedBefore);
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("velmora.realtime.info=false"));
    benchmark::Initialize(&argc, argv);
    Harness local;
    if (!local.start()) {
        std::fprintf(stderr, "could not set up a subscribed client against the fake server\n");
        return 1;
    }
    harness = &local;
    benchmark::RunSpecifiedBenchmarks();
    reportAllocationGrowth();
    benchmark::Shutdown();
    harness = nullptr;
    return 0;
}
