#pragma once

namespace engine {
class BinaryMessenger;
class Engine;
}  // namespace engine

// The application logic's link to the host: the channel messenger of the engine that
// runs it. Set once by the entry point.
namespace PlatformBinding {

void attach(engine::Engine *engine);
engine::Engine *engine();
engine::BinaryMessenger *messenger();

}  // namespace PlatformBinding
