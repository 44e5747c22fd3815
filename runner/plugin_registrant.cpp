#include "plugin_registrant.h"

#include "engine.h"

void registerPlugins(engine::Engine &engine) {
    Q_UNUSED(engine);
}
