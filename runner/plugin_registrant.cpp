#include "plugin_registrant.h"

#include "engine/engine.h"

#if defined(VELMORA_HAS_TACTORA)
#include "tactora_registration.h"
#endif
#if defined(VELMORA_HAS_VELMORA_KEYCHAIN_PLUGIN)
#include "keychain_plugin.h"
#endif
#if defined(VELMORA_HAS_VELMORA_PERMISSIONS_PLUGIN)
#include "permissions_plugin.h"
#endif

void registerPlugins(engine::Engine &engine) {
    engine::PluginRegistry &registry = *engine.registry();
#if defined(VELMORA_HAS_TACTORA)
    registerTactoraPlugin(registry);
#endif
#if defined(VELMORA_HAS_VELMORA_KEYCHAIN_PLUGIN)
    registerKeychainPlugin(registry);
#endif
#if defined(VELMORA_HAS_VELMORA_PERMISSIONS_PLUGIN)
    registerPermissionsPlugin(registry);
#endif
    Q_UNUSED(registry);
}
