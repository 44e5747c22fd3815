#pragma once

#include <QtGlobal>

namespace engine {
class Engine;
}

// The one symbol the App's shared library exports (everything else is hidden).
#if defined(VELMORA_APP_LIBRARY)
#define VELMORA_APP_EXPORT Q_DECL_EXPORT
#else
#define VELMORA_APP_EXPORT Q_DECL_IMPORT
#endif

// Entry of the application: prepares the window, then shows the loading screen while
// start-up runs. Returns at once; the host's event loop does the rest.
VELMORA_APP_EXPORT void velmoraAppMain(engine::Engine &engine);
