// Renders the incoming-call dialog and the call page offscreen in both themes and saves
// PNGs to the folder in CALL_SCREENSHOTS_DIR (default: the current one). Not a test:
//   build/bin/call_screenshots
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>

#include "engine_fixture.h"
#include "fake_webrtc_engine.h"
#include "localization/translations.h"
#include "manual_scheduler.h"
#include "screens/call/call_desktop_view.h"
#include "themes/theme_manager.h"
#include "ui/call/call_floater.h"
#include "ui/call/floating_call_bubble.h"
#include "ui/call/incoming_call_dialog.h"

namespace {

using namespace std::chrono_literals;

// The empty fixture only borrows EngineTest's engine, call state, voice, ring and settleIn.
class CallScreenshots : public calls_test::EngineTest {};

// The type serves as both id and type. An "outbound-rtp" report counts bytesSent, and any other
// type counts bytesReceived.
relvane::StatsReport audioReport(const char *type, qint64 bytes) {
    relvane::StatsReport report;
    report.id = QLatin1String(type);
    report.type = QLatin1String(type);
    report.values.insert(QStringLiteral("kind"), QStringLiteral("audio"));
    report.values.insert(QLatin1String(QByteArray(type) == "outbound-rtp" ? "bytesSent" : "bytesReceived"), bytes);
    return report;
}

TEST_F(CallScreenshots, RenderDialogAndCallPage) {
    FallbackTranslations::preload();
    // The voice's statistics: the badges measure 34 kbit/s sent and 14 kbit/s received.
    auto clock = std::make_shared<relvane::testing::ManualScheduler>();
    relvane::testing::FakePeerConnection pc(nullptr);
    voice.stats =
        std::make_shared<relvane::JanusStreamStats>([&pc]() -> relvane::PeerConnection * { return &pc; }, clock);
    // A zero sample is taken as the baseline with runDue. Then 1700 and 700 bytes over 400 ms give
    // 1700×8/0.4 = 34 000 bit/s sent and 700×8/0.4 = 14 000 bit/s received.
    const auto measure = [&] {
        pc.stats = {audioReport("outbound-rtp", 0), audioReport("inbound-rtp", 0)};
        QCoreApplication::processEvents();
        clock->runDue();
        pc.stats = {audioReport("outbound-rtp", 1700), audioReport("inbound-rtp", 700)};
        clock->advance(400ms);
    };
    // An unset or empty variable falls back to the current directory.
    const QDir folder(qEnvironmentVariableIsEmpty("CALL_SCREENSHOTS_DIR")
                          ? QDir::currentPath()
                          : qEnvironmentVariable("CALL_SCREENSHOTS_DIR"));
    // Each theme pass ends by rejecting the call and clearing the call state, so the next pass
    // rings from scratch.
    for (const bool dark : {false, true}) {
        ThemeManager::instance().setThemeMode(dark ? ThemeMode::dark : ThemeMode::light);
        ThemeManager::instance().apply();
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");

        QWidget window;
        window.resize(900, 640);
        window.show();
        // The dialog dereferences the engine's current call, so a call must be ringing first.
        ring();
        {
            // The dialog is scoped so it closes before the call page is built and shot.
            IncomingCallDesktopDialog dialog(*engine->state().callState.call(), *engine, CallNavigation{}, &window);
            dialog.show();
            testing_support::spin(900ms);
            dialog.grab().save(folder.filePath(QStringLiteral("incoming-call-%1.png").arg(theme)));
        }

        CallDesktopView::Services services;
        services.calls = calls.get();
        services.engine = engine.get();
        CallDesktopView view(services);
        view.resize(900, 640);
        view.show();
        view.refreshNow();
        view.grab().save(folder.filePath(QStringLiteral("call-ringing-%1.png").arg(theme)));
        // The connected shot is set directly on the call state, muted, rather than by driving the
        // engine.
        CallState state = calls->state();
        state.ongoingCall = calls_test::callRecord(QStringLiteral("c-1")).withCallStatus(CallStatus::connected);
        state.muted = true;
        calls->emit(state);
        view.refreshNow();
        measure();
        testing_support::spin(1200ms);
        view.grab().save(folder.filePath(QStringLiteral("call-connected-%1.png").arg(theme)));

        // An auto-filled page gives the bubble a painted background to float over.
        auto *page = new QWidget;
        page->setAutoFillBackground(true);
        CallFloater floater(page, CallFloater::Services{calls.get(), engine.get(), {}});
        floater.resize(640, 420);
        floater.show();
        floater.refreshNow();
        floater.bubble()->setExpanded(true);
        testing_support::spin(100ms);
        floater.grab().save(folder.filePath(QStringLiteral("call-bubble-%1.png").arg(theme)));
        engine->add(VoipEvents::RejectCall{true, false});
        // settleIn must reach idle after the reject, or the next theme would start with a call
        // still open.
        ASSERT_TRUE(settleIn(Phase::idle));
        calls->emit(CallState{});
    }
}

}  // namespace
