#pragma once

namespace engine {
class PluginRegistry;
}

// The host's entry point into the input plug-in: registers it with the engine. Its
// calls then run one after another on a thread of its own named "platform".
void registerTactoraPlugin(engine::PluginRegistry &registry);
