#pragma once

// What the figures of single long messages share: a thread of ordinary messages around one
// given message, the conversation screen opened over it, and the longest of several runs.

#include <QList>
#include <QString>

#include <functional>
#include <memory>

#include "blocs/chat/chat_cubit.h"
#include "memory_chat_backend.h"

#include "bench_chat_ports.h"

namespace bench {

GetChatMessagesItem agentMessage(qint64 id, const QString &content);

// `count` emoji of which `distinct` differ: pictographs with and without skin tones.
QString distinctEmoji(int count, int distinct);

// `unit` repeated to `length` characters, cut at the grapheme that reaches past it.
QString repeatedTo(const QString &unit, qsizetype length);

// Lets the event loop run for a moment: what was started before is done by then.
void settle();

// The longest of several runs: on the wall clock, and in processor time.
struct Worst {
    double wallMs = 0;
    double cpuMs = 0;
};

// Runs `step` until it says it is done, each run on its own.
Worst worstRun(const std::function<bool()> &step);

// A chat engine holding one open conversation: twenty ordinary messages, `content`, and
// four more. Its connection attempt has run before the constructor returns.
class OneMessageThread {
public:
    explicit OneMessageThread(const QString &content);

    ChatCubit &chat() { return cubit_; }

private:
    MemoryChatBackend backend_;
    SignedInSession session_;
    FocusedWindow focus_;
    SilentNotifications notifications_;
    ChatCubit cubit_;
};

}  // namespace bench
