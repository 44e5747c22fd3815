#include "platform/screen_capture/screen_source_picker.h"

namespace ScreenSourcePicker {
namespace {

relvane::ScreenSourceChooser &installed() {
    static relvane::ScreenSourceChooser chooser;
    return chooser;
}

QCoro::Task<std::optional<relvane::DesktopSource>> nothing(QObject *) {
    co_return std::nullopt;
}

}  // namespace

void install(relvane::ScreenSourceChooser chooser) {
    installed() = std::move(chooser);
}

relvane::ScreenSourceChooser chooser() {
    // Read at every pick, so a picker installed after the call engine was built is used.
    return [](QObject *context) { return installed() ? installed()(context) : nothing(context); };
}

}  // namespace ScreenSourcePicker
