#pragma once

// The secure-storage method channel between the application's secure store and the
// host's keychain plugin: one definition of its name, methods, argument keys and error
// codes, included by both sides. Header-only, no dependencies.
namespace SecureStorageChannel {

inline constexpr const char *kName = "com.velmora/secure_storage";
inline constexpr const char *kEventsSuffix = "/events";  // the plugin's (silent) event channel

namespace Method {
inline constexpr const char *read = "read";
inline constexpr const char *write = "write";
inline constexpr const char *remove = "delete";
inline constexpr const char *removeAll = "deleteAll";
inline constexpr const char *readAll = "readAll";
inline constexpr const char *containsKey = "containsKey";
inline constexpr const char *isProtectedDataAvailable = "isProtectedDataAvailable";
}  // namespace Method

// Top-level argument keys; "options" is a map of texts.
namespace Arg {
inline constexpr const char *key = "key";
inline constexpr const char *value = "value";
inline constexpr const char *options = "options";
}  // namespace Arg

// Option keys; every value is a text ("true"/"false" for the flags).
namespace Option {
inline constexpr const char *groupId = "groupId";
inline constexpr const char *accountName = "accountName";
inline constexpr const char *synchronizable = "synchronizable";
inline constexpr const char *accessibility = "accessibility";
inline constexpr const char *usesDataProtectionKeychain = "usesDataProtectionKeychain";
inline constexpr const char *label = "label";
inline constexpr const char *description = "description";
inline constexpr const char *comment = "comment";
inline constexpr const char *isHidden = "isHidden";
inline constexpr const char *isPlaceholder = "isPlaceholder";
inline constexpr const char *persistentReference = "persistentReference";
inline constexpr const char *authenticationUIBehavior = "authenticationUIBehavior";
inline constexpr const char *accessControlFlags = "accessControlFlags";
}  // namespace Option

namespace Error {
inline constexpr const char *missingParameter = "Missing Parameter";
inline constexpr const char *unexpectedResult = "Unexpected security result code";
}  // namespace Error

}  // namespace SecureStorageChannel
