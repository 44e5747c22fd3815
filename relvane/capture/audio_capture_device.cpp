#include "relvane/capture/audio_capture_device.h"

#include <QRegularExpression>

#include <gst/gst.h>

namespace relvane {

namespace {

QString stringProperty(GstStructure *properties, const char *key) {
    const gchar *value = properties != nullptr ? gst_structure_get_string(properties, key) : nullptr;
    return value != nullptr ? QString::fromUtf8(value) : QString();
}

AudioCaptureDevice describeDevice(GstDevice *device) {
    AudioCaptureDevice out;
    GstStructure *properties = gst_device_get_properties(device);
    out.monitor = stringProperty(properties, "device.class") == u"monitor";
    gboolean isDefault = FALSE;
    if (properties != nullptr && gst_structure_get_boolean(properties, "is-default", &isDefault)) {
        out.isDefault = isDefault != FALSE;
    }
    // The pulse provider's devices carry the server's source name; others leave it empty.
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(device), "internal-name") != nullptr) {
        gchar *name = nullptr;
        g_object_get(device, "internal-name", &name, nullptr);
        out.name = QString::fromUtf8(name);
        g_free(name);
    }
    if (properties != nullptr) {
        gst_structure_free(properties);
    }
    gchar *description = gst_device_get_display_name(device);
    out.description = QString::fromUtf8(description);
    g_free(description);
    return out;
}

}  // namespace

QList<AudioCaptureDevice> audioCaptureDevices() {
    if (!gst_init_check(nullptr, nullptr, nullptr)) {
        return {};
    }
    GstDeviceMonitor *monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(monitor, "Audio/Source", nullptr);
    // Started, the sound server's provider also says which source is its default.
    const bool started = gst_device_monitor_start(monitor);
    GList *devices = gst_device_monitor_get_devices(monitor);
    QList<AudioCaptureDevice> out;
    for (GList *item = devices; item != nullptr; item = item->next) {
        out.append(describeDevice(GST_DEVICE(item->data)));
    }
    g_list_free_full(devices, gst_object_unref);
    if (started) {
        gst_device_monitor_stop(monitor);
    }
    gst_object_unref(monitor);
    return out;
}

std::optional<AudioCaptureDevice> preferredAudioCaptureDevice(const QList<AudioCaptureDevice> &devices) {
    std::optional<AudioCaptureDevice> best;
    const auto rank = [](const AudioCaptureDevice &d) { return (d.monitor ? 0 : 2) + (d.isDefault ? 1 : 0); };
    for (const AudioCaptureDevice &device : devices) {
        if (!best || rank(device) > rank(*best)) {
            best = device;
        }
    }
    return best;
}

std::optional<AudioCaptureDevice> preferredAudioCaptureDevice() {
    return preferredAudioCaptureDevice(audioCaptureDevices());
}

QString audioCaptureSource(const AudioCaptureDevice &device) {
    // 20 ms segments, one Opus frame each: the sound server's default of 10 ms wakes the
    // call twice as often for the same voice.
    QString description = QStringLiteral("pulsesrc latency-time=20000");
    static const QRegularExpression safeName(QStringLiteral("^[A-Za-z0-9_.:@-]+$"));
    if (safeName.match(device.name).hasMatch()) {
        description += QStringLiteral(" device=") + device.name;
    }
    return description;
}

}  // namespace relvane
