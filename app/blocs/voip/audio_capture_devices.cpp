#include "blocs/voip/audio_capture_devices.h"

#include <gst/gst.h>

bool hasAudioCaptureDevice() {
    if (!gst_is_initialized()) {
        gst_init(nullptr, nullptr);
    }
    GstDeviceMonitor *monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(monitor, "Audio/Source", nullptr);
    bool found = false;
    if (gst_device_monitor_start(monitor)) {
        GList *devices = gst_device_monitor_get_devices(monitor);
        for (GList *item = devices; item != nullptr && !found; item = item->next) {
            GstDevice *device = GST_DEVICE(item->data);
            GstStructure *properties = gst_device_get_properties(device);
            const gchar *deviceClass =
                properties != nullptr ? gst_structure_get_string(properties, "device.class") : nullptr;
            found = deviceClass == nullptr || g_strcmp0(deviceClass, "monitor") != 0;
            if (properties != nullptr) {
                gst_structure_free(properties);
            }
        }
        g_list_free_full(devices, gst_object_unref);
        gst_device_monitor_stop(monitor);
    }
    gst_object_unref(monitor);
    return found;
}
