/*
 * Answers at once from the window controls, without suspending.
 */
#include "platform/desktop/desktop_chat_ports.h"

#include "platform/desktop/window_controls.h"

QCoro::Task<bool> DesktopWindowFocus::isWindowFocused() {
    co_return window_.isFocused();
}
