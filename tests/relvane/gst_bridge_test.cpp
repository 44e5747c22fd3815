#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <memory>
#include <thread>

#include "relvane/webrtc/gst/gst_bridge.h"
#include "relvane/webrtc/gst/gst_peer_connection.h"
#include "test_util.h"

using namespace relvane;
using namespace relvane::testing;

namespace {

// Stands for a GStreamer callback's target: records what reached it and on which thread.
struct Target : QObject {
    gst::BridgePtr bridge = gst::Bridge::create(this);
    QStringList seen;
    bool offThread = false;
    ~Target() override { bridge->detach(); }
};

// A GStreamer thread stand-in that stays alive until told: a thread that ended would order
// everything it wrote before the test's next step, and hide a hand-over that orders nothing.
class Poster {
public:
    template <typename F>
    explicit Poster(F work)
        : thread_([this, work = std::move(work)]() mutable {
              work();
              posted_.store(true, std::memory_order_relaxed);
              while (!finish_.load(std::memory_order_relaxed)) {
                  std::this_thread::yield();
              }
          }) {}
    ~Poster() {
        finish_.store(true, std::memory_order_relaxed);
        thread_.join();
    }
    // Relaxed on purpose: seeing the flag orders nothing.
    void waitUntilPosted() const {
        while (!posted_.load(std::memory_order_relaxed)) {
            std::this_thread::yield();
        }
    }

private:
    std::atomic<bool> posted_ = false;
    std::atomic<bool> finish_ = false;
    std::thread thread_;
};

}  // namespace

TEST(GstBridge, ClosuresPostedFromAnotherThreadRunOnTheTargetsThreadInOrder) {
    Target target;
    constexpr int count = 200;
    // Each closure carries heap data built on the posting thread, as GStreamer callbacks do.
    Poster poster([bridge = target.bridge] {
        for (int i = 0; i < count; ++i) {
            const QString text = QStringLiteral("event %1").arg(i);
            bridge->post<Target>([text](Target *t) {
                t->offThread |= QThread::currentThread() != t->thread();
                t->seen.append(text);
            });
        }
    });
    ASSERT_TRUE(waitFor([&] { return target.seen.size() == count; }));
    EXPECT_FALSE(target.offThread);
    for (int i = 0; i < count; ++i) {
        ASSERT_EQ(target.seen.at(i), QStringLiteral("event %1").arg(i));
    }
}

TEST(GstBridge, ClosuresStillQueuedWhenTheTargetDiesNeverRunAndAreReleased) {
    auto target = std::make_unique<Target>();
    gst::BridgePtr bridge = target->bridge;
    int ran = 0;
    auto payload = std::make_shared<int>(0);
    const std::weak_ptr<int> watched = payload;
    Poster poster([&bridge, &ran, payload = std::move(payload)]() mutable {
        const auto held = std::move(payload);  // only the closures keep it
        for (int i = 0; i < 50; ++i) {
            bridge->post<Target>([&ran, held](Target *) { ++ran; });
        }
    });
    poster.waitUntilPosted();
    target.reset();  // before the event loop ran any of them
    EXPECT_TRUE(watched.expired());
    bridge->post<Target>([&ran](Target *) { ++ran; });  // after the target: dropped at once
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, 0);
}

TEST(GstBridge, APromisesDataBuiltHereIsReadAndFreedOnTheThreadThatAnswersThePromise) {
    Target target;
    // The promise's data passes as webrtcbin passes it: through a hand-over that orders nothing
    // visible here (GStreamer's locks), to a thread that already runs.
    std::atomic<gst::PromiseData *> slot = nullptr;
    Poster poster([&slot] {
        gst::PromiseData *data = nullptr;
        while (!(data = slot.load(std::memory_order_relaxed))) {
            std::this_thread::yield();
        }
        const gst::PromiseReply reply = data->value();
        const quint64 id = reply.id;
        reply.bridge->post<Target>([id](Target *t) { t->seen.append(QString::number(id)); });
        delete data;  // the promise's destroy notify, on the answering thread
    });
    slot.store(new gst::PromiseData(gst::PromiseReply{target.bridge, 7}), std::memory_order_relaxed);
    ASSERT_TRUE(waitFor([&] { return !target.seen.isEmpty(); }));
    EXPECT_EQ(target.seen, QStringList{QStringLiteral("7")});
}
