#pragma once

#include "blocs/chat/chat_ports.h"

// The chat engine's view of the desktop window's focus.
class DesktopWindowFocus final : public WindowFocusQuery {
public:
    QCoro::Task<bool> isWindowFocused() override;
};
