// The core group and GStreamer, for the gateway client's media engine.
#pragma once

#include "core.h"

#include <gst/gst.h>
