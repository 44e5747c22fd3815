#pragma once

namespace engine {
class Engine;
}

// Registers every platform plug-in of the host with the engine.
void registerPlugins(engine::Engine &engine);
