#include "media_probe.h"

#include <QUrl>

#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>

std::optional<MediaProbe> MediaProbe::of(const QString &path) {
    if (!gst_is_initialized()) {
        gst_init(nullptr, nullptr);
    }
    GError *error = nullptr;
    GstDiscoverer *discoverer = gst_discoverer_new(10 * GST_SECOND, &error);
    if (discoverer == nullptr) {
        g_clear_error(&error);
        return std::nullopt;
    }
    const QByteArray uri = QUrl::fromLocalFile(path).toEncoded();
    GstDiscovererInfo *info = gst_discoverer_discover_uri(discoverer, uri.constData(), &error);
    std::optional<MediaProbe> probe;
    if (info != nullptr && gst_discoverer_info_get_result(info) == GST_DISCOVERER_OK) {
        probe.emplace();
        probe->duration = std::chrono::milliseconds(gst_discoverer_info_get_duration(info) / GST_MSECOND);
        if (GstDiscovererStreamInfo *top = gst_discoverer_info_get_stream_info(info)) {
            if (GstCaps *caps = gst_discoverer_stream_info_get_caps(top)) {
                probe->container = QString::fromUtf8(gst_structure_get_name(gst_caps_get_structure(caps, 0)));
                gst_caps_unref(caps);
            }
            gst_discoverer_stream_info_unref(top);
        }
        GList *audio = gst_discoverer_info_get_audio_streams(info);
        if (audio != nullptr) {
            auto *stream = static_cast<GstDiscovererAudioInfo *>(audio->data);
            probe->sampleRate = int(gst_discoverer_audio_info_get_sample_rate(stream));
            probe->channels = int(gst_discoverer_audio_info_get_channels(stream));
            if (GstCaps *caps = gst_discoverer_stream_info_get_caps(GST_DISCOVERER_STREAM_INFO(stream))) {
                gchar *text = gst_caps_to_string(caps);
                probe->audioCaps = QString::fromUtf8(text);
                g_free(text);
                gst_caps_unref(caps);
            }
        }
        gst_discoverer_stream_info_list_free(audio);
    }
    if (info != nullptr) {
        gst_discoverer_info_unref(info);
    }
    g_clear_error(&error);
    g_object_unref(discoverer);
    return probe;
}
