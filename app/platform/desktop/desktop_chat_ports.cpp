#include "platform/desktop/desktop_chat_ports.h"

#include "platform/desktop/desktop_window.h"

QCoro::Task<bool> DesktopWindowFocus::isWindowFocused() {
    co_return ::isWindowFocused();
}
