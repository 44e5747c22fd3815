#include "realtime/log.h"

Q_LOGGING_CATEGORY(lcRealtime, "velmora.realtime")
