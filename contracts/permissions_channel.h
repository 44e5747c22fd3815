#pragma once

// The host's permissions channel: one definition of its name, methods and settings panes,
// included by the application's permission service and the host's handler. Header-only.
// No method takes arguments.
namespace PermissionsChannel {

inline constexpr const char *kName = "com.velmora/permissions";

namespace Method {
inline constexpr const char *checkMicrophone = "checkMicrophone";                          // bool
inline constexpr const char *requestMicrophone = "requestMicrophone";                      // bool
inline constexpr const char *isSetupDialogShown = "isSetupDialogShown";                    // bool
inline constexpr const char *markSetupDialogShown = "markSetupDialogShown";                // null
inline constexpr const char *openAccessibilitySettings = "openAccessibilitySettings";      // null
inline constexpr const char *openMicrophoneSettings = "openMicrophoneSettings";            // null
inline constexpr const char *openScreenRecordingSettings = "openScreenRecordingSettings";  // null
}  // namespace Method

// The settings panes the host opens.
namespace Pane {
inline constexpr const char *accessibility = "Privacy_Accessibility";
inline constexpr const char *microphone = "Privacy_Microphone";
inline constexpr const char *screenCapture = "Privacy_ScreenCapture";
}  // namespace Pane

// The host's one-shot flag of the first-run setup dialog.
inline constexpr const char *kSetupDialogShownFlag = "setupDialogShown";

}  // namespace PermissionsChannel
