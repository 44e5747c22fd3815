#pragma once

#include <QLoggingCategory>

// Per-event diagnostics of the chat engine, category "velmora.chat.events": one line per
// publication and per notification step. Off by default, since a busy session receives
// thousands of events; turn it on with QT_LOGGING_RULES="velmora.chat.events.debug=true".
// Payloads never reach it, only their member names.
Q_DECLARE_LOGGING_CATEGORY(lcChatEvents)
