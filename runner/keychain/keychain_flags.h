#pragma once

#include <QString>

// One-shot flags of the host kept in the user's keychain: one item per flag (service
// "com.velmora.flags", account = the flag's key, one byte 0x01). Both calls block on
// the Secret Service: call them off the GUI thread.
inline constexpr const char *kKeychainFlagService = "com.velmora.flags";
inline constexpr const char *kSetupDialogShownFlag = "setupDialogShown";

// True when the flag's item exists; a failed query counts as absent.
bool keychainFlagExists(const QString &key);

// Adds the flag's item; setting it again changes nothing, and a failure is ignored.
void keychainFlagSet(const QString &key);
