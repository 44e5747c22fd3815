#pragma once

#include <QLoggingCategory>

// Diagnostics of the real-time client, category "velmora.realtime". Tokens and
// payloads never reach it.
Q_DECLARE_LOGGING_CATEGORY(lcRealtime)
