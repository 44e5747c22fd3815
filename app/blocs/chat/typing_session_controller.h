#pragma once

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

#include "blocs/chat/typing_clock.h"

struct TypingTiming {
    std::chrono::milliseconds idleTimeout{5000};      // no text change for this long: typing stops
    std::chrono::milliseconds minimumGap{1000};       // true notices are at least this far apart
    std::chrono::milliseconds refreshInterval{4000};  // while typing goes on, true is repeated this often
};

// Turns the composer's text changes into a sparse series of typing notices: true when
// the client starts typing and again every few seconds while it goes on (never closer
// than the minimum gap), false when the composer empties, on stop(), after an idle
// time-out and on dispose(). Notices are sent one after another; a false notice is
// also sent at once. The send callback decides where a notice goes: the composer binds
// it to the conversation it was opened for.
class TypingSessionController {
public:
    using Send = std::function<QCoro::Task<void>(bool isTyping)>;

    using Timing = TypingTiming;

    explicit TypingSessionController(Send send, std::shared_ptr<TypingClock> clock = TypingClock::system(),
                                     Timing timing = {});
    ~TypingSessionController();
    TypingSessionController(const TypingSessionController &) = delete;
    TypingSessionController &operator=(const TypingSessionController &) = delete;

    void onTextChanged(bool hasText);
    void stop();
    void dispose();

    bool isTyping() const;
    bool isDisposed() const;

private:
    struct Core;
    std::shared_ptr<Core> core_;
};
