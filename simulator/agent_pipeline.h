#pragma once

#include <QByteArray>

typedef struct _GstElement GstElement;

// The agent's own small GStreamer pipelines (its voice, its ear): started from a
// description, or nothing when it does not parse or will not play.
GstElement *startAgentPipeline(const QByteArray &description);
// Stops and releases `pipeline` (when there is one) and clears it.
void stopAgentPipeline(GstElement *&pipeline);
