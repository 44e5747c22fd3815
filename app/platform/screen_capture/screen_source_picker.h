#pragma once

#include "relvane/webrtc/media.h"

// The picker the screen share opens: the window side installs its dialog at start. Without
// one, every pick is cancelled (a share then fails like a cancelled pick).
namespace ScreenSourcePicker {

void install(relvane::ScreenSourceChooser chooser);
// The installed picker, or one that answers nothing.
relvane::ScreenSourceChooser chooser();

}  // namespace ScreenSourcePicker
