// How long an agent's command takes from its arrival on the TextRoom data channel to the
// synthetic X event it causes: each "mouseWheel" message is handed to the dispatcher as the
// data channel delivers it, runs through the gate, the handler, the API and the X11 input
// plug-in's own thread, and ends as a wheel event at a window on a private Xvfb.
// Prints p50, p99 and the maximum over N commands (default 1000).
#include <QApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <cstdio>

#include "engine/debug_print.h"
#include "engine/engine.h"
#include "remote_control/remote_control_gate.h"
#include "remote_control/remote_control_handler.h"
#include "remote_control/text_room/text_room_dispatcher.h"
#include "tactora.h"
#include "tactora_registration.h"
#include "xvfb_application.h"

namespace {

class WheelWatcher : public QWidget {
public:
    qint64 lastWheelNs = 0;
    int wheels = 0;
    QElapsedTimer *clock = nullptr;

protected:
    void wheelEvent(QWheelEvent *event) override {
        lastWheelNs = clock->nsecsElapsed();
        ++wheels;
        event->accept();
    }
};

QString message(int i) {
    const double x = 0.2 + 0.6 * ((i * 37) % 100) / 100.0;
    const double y = 0.2 + 0.6 * ((i * 53) % 100) / 100.0;
    const QJsonObject command{
        {"type", "tactora"},        {"version", 1},
        {"id", QString::number(i)}, {"timestamp", i},
        {"action", "mouseWheel"},   {"params", QJsonObject{{"x", x}, {"y", y}, {"ticksY", (i % 2) ? 1 : -1}}}};
    const QJsonObject room{{"textroom", "message"},
                           {"room", "bench-call"},
                           {"from", "agent"},
                           {"text", QString::fromUtf8(QJsonDocument(command).toJson(QJsonDocument::Compact))}};
    return QString::fromUtf8(QJsonDocument(room).toJson(QJsonDocument::Compact));
}

double percentile(QList<double> values, double p) {
    std::sort(values.begin(), values.end());
    const auto index = static_cast<qsizetype>(std::clamp(p * (values.size() - 1), 0.0, values.size() - 1.0));
    return values.value(index);
}

}  // namespace

int main(int argc, char **argv) {
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 1000;
    return runOnPrivateXvfb(argc, argv, [count] {
        DebugPrint::setSink([](const QString &) {});
        QElapsedTimer clock;
        clock.start();
        WheelWatcher window;
        window.clock = &clock;
        window.setGeometry(0, 0, 1280, 800);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window, 10000)) {
            std::fprintf(stderr, "the window did not show\n");
            return 1;
        }
        engine::Engine engine;
        registerTactoraPlugin(*engine.registry());
        Tactora tactora(engine.messenger());
        RemoteControlHandler handler(tactora);
        RemoteControlGate gate(handler);
        TextRoomDispatcher dispatcher(handler, gate, QStringLiteral("bench-call"), QStringLiteral("app_00000000"),
                                      [](const QString &) {});
        gate.open(QStringLiteral("bench-call"));
        // Warm up: the plug-in's X connection, the screen size, the code paths.
        for (int i = 0; i < 20; ++i) {
            const int before = window.wheels;
            dispatcher.receive(relvane::DataChannelMessage{false, message(i), {}});
            (void)QTest::qWaitFor([&] { return window.wheels > before; }, 5000);
        }
        QList<double> latencies;
        int lost = 0;
        for (int i = 0; i < count; ++i) {
            const int before = window.wheels;
            const QString text = message(i);
            const qint64 sent = clock.nsecsElapsed();
            dispatcher.receive(relvane::DataChannelMessage{false, text, {}});
            while (window.wheels == before && clock.nsecsElapsed() - sent < 5'000'000'000) {
                QCoreApplication::processEvents(QEventLoop::AllEvents);
            }
            if (window.wheels == before) {
                ++lost;
                continue;
            }
            latencies.append((window.lastWheelNs - sent) / 1e6);
        }
        if (latencies.isEmpty()) {
            std::fprintf(stderr, "no wheel event arrived\n");
            return 1;
        }
        std::printf("remote control, data-channel message to X wheel event, %lld commands (%d lost)\n",
                    static_cast<long long>(latencies.size()), lost);
        std::printf("  p50 %.3f ms   p99 %.3f ms   max %.3f ms   (target p99 < 5 ms)\n", percentile(latencies, 0.5),
                    percentile(latencies, 0.99), percentile(latencies, 1.0));
        return lost == 0 ? 0 : 1;
    });
}
