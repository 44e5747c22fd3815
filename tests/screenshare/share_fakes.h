#pragma once

#include <QStringList>

#include <memory>

#include "blocs/voip/screen_share/share_publisher.h"
#include "blocs/voip/voip_ports.h"
#include "completion/signal_wait.h"
#include "core/time_cap.h"

namespace share_test {

// Holds a step until the test opens it; a held step that is never opened never completes, and
// its suspended coroutine is then left over at exit. A gate must outlive its held steps for
// opening it to end them: tests open their gates before they end.
class Gate {
public:
    bool closed = false;
    QCoro::Task<void> pass() {
        if (closed) {
            co_await nextSignal(&opened_, &TimeCap::Settled::settled);
        }
    }
    void open() {
        closed = false;
        Q_EMIT opened_.settled();
    }

private:
    TimeCap::Settled opened_;
};

// Every step of the share lands in one journal, so that tests read their order.
struct Journal {
    QStringList steps;
    int count(const QString &step) const { return static_cast<int>(steps.count(step)); }
    qsizetype indexOf(const QString &step) const { return steps.indexOf(step); }
};

class FakePublisher : public SharePublisher {
public:
    explicit FakePublisher(Journal &journal) : journal_(journal) {}

    Gate pickerGate;  // the picker stays open while closed
    // A gateway that does not answer the leave: shared, since the engine deletes the publisher
    // while its leave is still held, and the test lets the leave end before it ends.
    std::shared_ptr<Gate> hangupGate = std::make_shared<Gate>();
    bool picks = true;  // false: the user cancels
    bool captureThrows = false;
    bool encodingThrows = false;
    relvane::SignalingState signaling = relvane::SignalingState::HaveLocalOffer;
    QList<ScreenShareTier> tiers;
    QList<relvane::SessionDescription> applied;
    ScreenQualitySample congestionSample;

    QCoro::Task<bool> capture(QObject *) override {
        journal_.steps << QStringLiteral("picker");
        co_await pickerGate.pass();
        if (captureThrows) {
            throw std::runtime_error("capture refused");
        }
        journal_.steps << (picks ? QStringLiteral("capture") : QStringLiteral("cancelled"));
        co_return picks;
    }
    std::optional<SharedSource> source() const override {
        SharedSource s;
        s.kind = SharedSource::Kind::Window;
        s.windowId = 42;
        return s;
    }
    QCoro::Task<void> applyEncoding(ScreenShareTier tier) override {
        if (encodingThrows) {
            throw std::runtime_error("setParameters failed");
        }
        journal_.steps << QStringLiteral("encoding ") + tierName(tier);
        tiers << tier;
        co_return;
    }
    QCoro::Task<void> join(QString room, QString display, QString pin) override {
        journal_.steps << QStringLiteral("join %1 %2 %3").arg(room, display, pin);
        co_return;
    }
    QCoro::Task<void> offerAndConfigure() override {
        journal_.steps << QStringLiteral("offer");
        signaling = relvane::SignalingState::HaveLocalOffer;
        co_return;
    }
    bool hasPeerConnection() const override { return true; }
    relvane::SignalingState signalingState() const override { return signaling; }
    QCoro::Task<void> applyRemoteJsep(relvane::SessionDescription jsep) override {
        journal_.steps << QStringLiteral("remote ") + jsep.sdp;
        applied << jsep;
        signaling = relvane::SignalingState::Stable;
        co_return;
    }
    void startQualityWatch() override { journal_.steps << QStringLiteral("watch"); }
    void stopQualityWatch() override { journal_.steps << QStringLiteral("unwatch"); }
    QCoro::Task<ScreenQualitySample> congestion() override { co_return congestionSample; }
    QCoro::Task<void> hangup(bool disposeStream) override {
        journal_.steps << QStringLiteral("leave ") + (disposeStream ? u'1' : u'0');
        const std::shared_ptr<Gate> gate = hangupGate;
        co_await gate->pass();
    }
    void stopCapture() override { journal_.steps << QStringLiteral("stopCapture"); }
    QCoro::Task<void> dispose(bool stopTracks) override {
        journal_.steps << QStringLiteral("dispose ") + (stopTracks ? u'1' : u'0');
        co_return;
    }

private:
    Journal &journal_;
};

class FakeDataChannel : public ShareDataChannel {
public:
    explicit FakeDataChannel(Journal &journal) : journal_(journal) {}
    Gate disposeGate;
    QCoro::Task<void> setup(relvane::JanusSession &, QString callId, QString pin) override {
        journal_.steps << QStringLiteral("channel %1 %2").arg(callId, pin);
        co_return;
    }
    QCoro::Task<void> dispose() override {
        journal_.steps << QStringLiteral("channel closed");
        co_await disposeGate.pass();
    }

private:
    Journal &journal_;
};

class FakeVoice : public VoiceConnection {
public:
    explicit FakeVoice(Journal &journal) : journal_(journal) {}
    QCoro::Task<void> setup(VoiceCallParams, AbortCheck) override { co_return; }
    QCoro::Task<void> dispose() override { co_return; }
    bool hasBridge() const override { return true; }
    QCoro::Task<bool> setMuted(bool) override { co_return true; }
    QCoro::Task<void> refreshMicrophone() override {
        journal_.steps << QStringLiteral("microphone");
        co_return;
    }

private:
    Journal &journal_;
};

}  // namespace share_test
