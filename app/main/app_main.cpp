#include "ui/call/incoming_call_dialog_host.h"
#include "velmora_app_entry.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPixmapCache>
#include <QVBoxLayout>
#include <QWidget>

#include "blocs/call/call_cubit.h"
#include "core/detached.h"
#include "data/downloads/media_downloader.h"
#include "engine/engine.h"
#include "engine/host_messenger.h"
#include "globals/vars.h"
#include "localization/translations.h"
#include "main/desktop_bootstrap_app.h"
#include "main/root_app.h"
#include "platform/desktop/desktop_tray.h"
#include "platform/desktop/desktop_window.h"
#include "platform/desktop/launch_at_login.h"
#include "platform/voice_notes/voice_note_cache.h"
#include "router/app_screens.h"
#include "router/screen_registry.h"
#include "ui/common/cursor_blink_rest.h"
#include "ui/common/dialog_keyboard_return.h"
#include "ui/common/settings_dialog.h"
#include "ui/screen_select/screen_select_dialog.h"

namespace {

constexpr int kImageCacheBytes = 52'428'800;

// Voice notes are cached through the media downloader: only whole 2xx bodies are kept.
void useSafeDownloadsForVoiceNotes() {
    VoiceNoteCache::instance().setDownload([](QUrl url, QString target) -> QCoro::Task<std::optional<QString>> {
        std::optional<QString> path;
        try {
            path = co_await MediaDownloader::instance().fetch(url.toString(), QFileInfo(target).fileName());
        } catch (const std::exception &) {
            path.reset();  // the player streams the note instead
        }
        co_return path;
    });
}

void limitImageCache() {
    // Qt's pixmap cache is bounded by size only; the byte limit is the one that matters.
    QPixmapCache::setCacheLimit(kImageCacheBytes / 1024);
}

}  // namespace

void velmoraAppMain(engine::Engine &engine) {
    // Channel clients talk to the host's plug-ins through this engine.
    engine::setHostMessenger(engine.messenger());
    // Media playback starts on first use, so start-up does not pay for it.
    limitImageCache();
    FallbackTranslations::preload();  // tr() answers from the first frame
    installAppUi();                   // the routes' screens, before the root app is built

    QWidget *view = engine.view();
    if (view == nullptr) {
        return;
    }
    new CursorBlinkRest(CursorBlinkRest::kRestAfter, QCoreApplication::instance());  // no blink wakes an idle window
    new DialogKeyboardReturn(QCoreApplication::instance());  // a closed dialog gives the keys back to its window
    initDesktopWindow(view->window());
    static DesktopWindowControls windowControls;  // the process's one window
    Vars::setWindowControls(&windowControls);
    installIncomingCallDialog(view->window());  // the call alert's dialog, over this window
    useSafeDownloadsForVoiceNotes();
    // The tray's settings are the same dialog the sign-in pages open.
    setSettingsDialogBuilder(
        [](QWidget *parent) -> QDialog * { return new SettingsDialog(ScreenRegistry::instance(), parent); });
    initTray(view->window());  // closing the window now hides it (minimises it without a tray)
    if (!runsFromBuildTree(QCoreApplication::applicationFilePath())) {  // an installed copy
        Detached::run(ensureLaunchAtLoginEnabled(), QStringLiteral("[LaunchAtLogin]"));
    }

    DesktopBootstrapApp::Options options;
    options.gettingThereText = FallbackTranslations::translate(QStringLiteral("desktopLoadingGettingThere"));
    options.buildRootApp = [] {
        // The call state holder reads the persisted state when built, so it is built only
        // once start-up has opened the store.
        ScreenSelectDialog::install(&Vars::callCubit());  // the screen share's source picker
        return buildRootApp();
    };
    auto *layout = view->layout() != nullptr ? view->layout() : new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new DesktopBootstrapApp(std::move(options), view));
}
