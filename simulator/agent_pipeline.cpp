/*
 * Starts and stops the agent's standalone pipelines. GStreamer is initialised on first use, and
 * the caller owns the returned pipeline until it passes it to stopAgentPipeline.
 */
#include "agent_pipeline.h"

#include <gst/gst.h>

GstElement *startAgentPipeline(const QByteArray &description) {
    if (!gst_is_initialized()) {
        gst_init(nullptr, nullptr);
    }
    GError *error = nullptr;
    GstElement *pipeline = gst_parse_launch(description.constData(), &error);
    // Any parse error counts as failure, even when a partial pipeline came back; that one is
    // released.
    if (error != nullptr) {
        g_error_free(error);
        if (pipeline != nullptr) {
            gst_object_unref(pipeline);
        }
        return nullptr;
    }
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        stopAgentPipeline(pipeline);
        return nullptr;
    }
    return pipeline;
}

void stopAgentPipeline(GstElement *&pipeline) {
    if (pipeline != nullptr) {
        // The pipeline goes to NULL before its last reference is dropped; clearing the caller's
        // pointer makes a second call do nothing.
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
        pipeline = nullptr;
    }
}
