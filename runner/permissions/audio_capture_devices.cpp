#include "audio_capture_devices.h"

#include <gst/gst.h>

namespace {

bool isOutputMonitor(GstDevice *device) {
    GstStructure *properties = gst_device_get_properties(device);
    if (properties == nullptr) {
        return false;
    }
    const gchar *deviceClass = gst_structure_get_string(properties, "device.class");
    const bool monitor = deviceClass != nullptr && g_strcmp0(deviceClass, "monitor") == 0;
    gst_structure_free(properties);
    return monitor;
}

}  // namespace

bool hasAudioCaptureDevice() {
    if (!gst_init_check(nullptr, nullptr, nullptr)) {
        return false;
    }
    GstDeviceMonitor *monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(monitor, "Audio/Source", nullptr);
    GList *devices = gst_device_monitor_get_devices(monitor);  // probes without starting
    bool found = false;
    for (GList *item = devices; item != nullptr; item = item->next) {
        if (!isOutputMonitor(GST_DEVICE(item->data))) {
            found = true;
        }
    }
    g_list_free_full(devices, gst_object_unref);
    gst_object_unref(monitor);
    return found;
}
