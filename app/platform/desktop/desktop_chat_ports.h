#pragma once

#include "blocs/chat/chat_ports.h"

class WindowControls;

// The chat engine's view of the desktop window's focus.
class DesktopWindowFocus final : public WindowFocusQuery {
public:
    explicit DesktopWindowFocus(const WindowControls &window) : window_(window) {}

    QCoro::Task<bool> isWindowFocused() override;

private:
    const WindowControls &window_;
};
