#include "main/platform_binding.h"

#include <QPointer>

#include "engine.h"

namespace {
QPointer<engine::Engine> &attached() {
    static QPointer<engine::Engine> e;
    return e;
}
}  // namespace

namespace PlatformBinding {

void attach(engine::Engine *e) { attached() = e; }

engine::Engine *engine() { return attached().data(); }

engine::BinaryMessenger *messenger() { return attached() ? attached()->messenger() : nullptr; }

}  // namespace PlatformBinding
