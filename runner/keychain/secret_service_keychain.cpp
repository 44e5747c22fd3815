#include "secret_service_keychain.h"

#include <libsecret/secret.h>

#include <atomic>
#include <memory>

namespace SecretServiceKeychain {

namespace {

const SecretSchema *itemSchema() {
    static const SecretSchema schema = [] {
        SecretSchema s{};
        s.name = "com.velmora.Keychain";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &schema;
}

struct ErrorSlot {
    GError *error = nullptr;
    ~ErrorSlot() { g_clear_error(&error); }
    GError **out() {
        g_clear_error(&error);
        return &error;
    }
};

template <typename T, void (*Free)(T *)>
struct GDeleter {
    void operator()(T *p) const {
        if (p != nullptr) {
            Free(p);
        }
    }
};
void unrefService(SecretService *s) {
    g_object_unref(s);
}
void unrefCollection(SecretCollection *c) {
    g_object_unref(c);
}
void unrefItems(GList *items) {
    g_list_free_full(items, g_object_unref);
}
void unrefValue(SecretValue *value) {
    secret_value_unref(value);
}

using ServicePtr = std::unique_ptr<SecretService, GDeleter<SecretService, unrefService>>;
using CollectionPtr = std::unique_ptr<SecretCollection, GDeleter<SecretCollection, unrefCollection>>;
using HashPtr = std::unique_ptr<GHashTable, GDeleter<GHashTable, g_hash_table_unref>>;
using ItemListPtr = std::unique_ptr<GList, GDeleter<GList, unrefItems>>;
using ValuePtr = std::unique_ptr<SecretValue, GDeleter<SecretValue, unrefValue>>;

HashPtr attributesOf(const KeychainItemQuery &query) {
    HashPtr attributes(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
    if (query.service) {
        g_hash_table_insert(attributes.get(), g_strdup("service"), g_strdup(query.service->toUtf8().constData()));
    }
    if (query.account) {
        g_hash_table_insert(attributes.get(), g_strdup("account"), g_strdup(query.account->toUtf8().constData()));
    }
    return attributes;
}

KeychainFailure failureFrom(const GError *error) {
    const QString message = QString::fromUtf8(error->message);
    if (error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED) {
        return {KeychainStatus::interactionNotAllowed, message};
    }
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
        return {KeychainStatus::userCanceled, message};
    }
    // No bus, or nobody owns the Secret Service name on it. (G_IO_ERROR_DBUS_ERROR is an
    // error the service itself answered.)
    if ((error->domain == G_IO_ERROR && error->code != G_IO_ERROR_DBUS_ERROR) ||
        (error->domain == G_DBUS_ERROR &&
         (error->code == G_DBUS_ERROR_SERVICE_UNKNOWN || error->code == G_DBUS_ERROR_NAME_HAS_NO_OWNER ||
          error->code == G_DBUS_ERROR_NO_SERVER || error->code == G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND ||
          error->code == G_DBUS_ERROR_SPAWN_EXEC_FAILED || error->code == G_DBUS_ERROR_SPAWN_CHILD_EXITED ||
          error->code == G_DBUS_ERROR_DISCONNECTED))) {
        return {KeychainStatus::notAvailable, message};
    }
    return {KeychainStatus::internalError, message};
}

KeychainFailure lockedFailure() {
    return {KeychainStatus::interactionNotAllowed, QStringLiteral("The keyring is locked")};
}

// The service proxy libsecret shares in the process. When the keyring daemon was
// restarted behind our back, the cached proxy and its session are stale: drop them once
// and try again with a fresh connection.
bool isStaleConnection(const GError *error) {
    if (g_dbus_error_is_remote_error(error)) {
        gchar *name = g_dbus_error_get_remote_error(error);
        const bool noSession = g_strcmp0(name, "org.freedesktop.Secret.Error.NoSession") == 0;
        g_free(name);
        if (noSession) {
            return true;
        }
    }
    return error->domain == G_DBUS_ERROR &&
           (error->code == G_DBUS_ERROR_UNKNOWN_METHOD || error->code == G_DBUS_ERROR_UNKNOWN_OBJECT ||
            error->code == G_DBUS_ERROR_SERVICE_UNKNOWN || error->code == G_DBUS_ERROR_NO_REPLY ||
            error->code == G_DBUS_ERROR_DISCONNECTED);
}

template <typename T, typename Body>
KeychainResult<T> withService(Body body) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        ErrorSlot slot;
        ServicePtr service(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, slot.out()));
        if (!service) {
            return failureFrom(slot.error);
        }
        std::optional<KeychainResult<T>> result = body(service.get(), slot);
        if (result) {
            return *result;
        }
        if (attempt == 0 && slot.error != nullptr && isStaleConnection(slot.error)) {
            service.reset();
            secret_service_disconnect();
            continue;
        }
        if (slot.error == nullptr) {
            break;
        }
        return failureFrom(slot.error);
    }
    return KeychainFailure{KeychainStatus::internalError, QStringLiteral("The Secret Service gave no answer")};
}

// Searches our items; nothing (with slot.error set) on failure.
std::optional<ItemListPtr> search(SecretService *service, const KeychainItemQuery &query, int flags, ErrorSlot &slot) {
    const HashPtr attributes = attributesOf(query);
    GList *items = secret_service_search_sync(service, itemSchema(), attributes.get(),
                                              static_cast<SecretSearchFlags>(flags), nullptr, slot.out());
    if (slot.error != nullptr) {
        unrefItems(items);
        return std::nullopt;
    }
    return ItemListPtr(items);
}

enum class Unlock { notNeeded, unlocked, refused };

// Set once the user dismissed the keyring's prompt (to unlock it, or to create it): the
// program asks once per start, and after that works without what is locked away instead
// of prompting on every read. What the user unlocks meanwhile is used again.
std::atomic<bool> promptRefused{false};

// Asks the service to unlock the objects (it may prompt the user). A dismissed prompt is
// `refused`; nothing (slot.error set) on failure.
std::optional<Unlock> unlockObjects(SecretService *service, GList *objects, ErrorSlot &slot) {
    if (promptRefused.load()) {
        return Unlock::refused;
    }
    const gint wanted = static_cast<gint>(g_list_length(objects));
    GList *unlocked = nullptr;
    const gint count = secret_service_unlock_sync(service, objects, nullptr, &unlocked, slot.out());
    g_list_free_full(unlocked, g_object_unref);
    if (slot.error != nullptr && !g_error_matches(slot.error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
        return std::nullopt;
    }
    if (slot.error != nullptr || count < wanted) {
        promptRefused.store(true);
        return Unlock::refused;
    }
    return Unlock::unlocked;
}

// A locked collection may hide its items from a search altogether, so "no match" only
// means absent once the default collection is unlocked.
std::optional<Unlock> unlockDefaultCollection(SecretService *service, ErrorSlot &slot) {
    const CollectionPtr collection(secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT,
                                                                    SECRET_COLLECTION_NONE, nullptr, slot.out()));
    if (slot.error != nullptr) {
        return std::nullopt;
    }
    if (!collection || !secret_collection_get_locked(collection.get())) {
        return Unlock::notNeeded;
    }
    GList *objects = g_list_append(nullptr, collection.get());
    const std::optional<Unlock> result = unlockObjects(service, objects, slot);
    g_list_free(objects);
    return result;
}

struct Found {
    ItemListPtr items;
    bool locked = false;  // a match stayed locked: the unlock prompt was refused or failed
};

// Our matching items, unlocked first where needed (the service may prompt the user), with
// their secrets loaded when asked. Nothing (slot.error set) on failure.
std::optional<Found> findUnlocked(SecretService *service, const KeychainItemQuery &query, bool all, bool loadSecrets,
                                  ErrorSlot &slot) {
    const int flags = all ? SECRET_SEARCH_ALL : SECRET_SEARCH_NONE;
    std::optional<ItemListPtr> items = search(service, query, flags, slot);
    if (!items) {
        return std::nullopt;
    }
    if (*items == nullptr) {
        const std::optional<Unlock> unlock = unlockDefaultCollection(service, slot);
        if (!unlock) {
            return std::nullopt;
        }
        if (*unlock == Unlock::refused) {
            return Found{ItemListPtr(), true};
        }
        if (*unlock == Unlock::unlocked && !(items = search(service, query, flags, slot))) {
            return std::nullopt;
        }
    }
    GList *locked = nullptr;  // borrowed from `items`
    for (GList *node = items->get(); node != nullptr; node = node->next) {
        if (secret_item_get_locked(static_cast<SecretItem *>(node->data))) {
            locked = g_list_append(locked, node->data);
        }
    }
    if (locked != nullptr) {
        const std::optional<Unlock> unlock = unlockObjects(service, locked, slot);
        g_list_free(locked);
        if (!unlock) {
            return std::nullopt;
        }
        if (*unlock == Unlock::refused) {
            return Found{ItemListPtr(), true};
        }
    }
    if (loadSecrets && *items != nullptr && !secret_item_load_secrets_sync(items->get(), nullptr, slot.out())) {
        return std::nullopt;
    }
    return Found{std::move(*items), false};
}

}  // namespace

KeychainResult<std::optional<QByteArray>> read(const KeychainItemQuery &query) {
    using R = KeychainResult<std::optional<QByteArray>>;
    return withService<std::optional<QByteArray>>([&](SecretService *service, ErrorSlot &slot) -> std::optional<R> {
        std::optional<Found> found = findUnlocked(service, query, false, true, slot);
        if (!found) {
            return std::nullopt;
        }
        if (found->locked) {
            return R(lockedFailure());  // never "absent": the secret exists
        }
        if (found->items == nullptr) {
            return R::success(std::nullopt);
        }
        const ValuePtr value(secret_item_get_secret(static_cast<SecretItem *>(found->items->data)));
        if (!value) {
            return R::failure(KeychainStatus::internalError, QStringLiteral("The secret could not be loaded"));
        }
        gsize length = 0;
        const gchar *bytes = secret_value_get(value.get(), &length);
        return R::success(QByteArray(bytes, static_cast<qsizetype>(length)));
    });
}

KeychainResult<QList<KeychainEntry>> readAll(const KeychainItemQuery &query) {
    using R = KeychainResult<QList<KeychainEntry>>;
    return withService<QList<KeychainEntry>>([&](SecretService *service, ErrorSlot &slot) -> std::optional<R> {
        std::optional<Found> found = findUnlocked(service, query, true, true, slot);
        if (!found) {
            return std::nullopt;
        }
        if (found->locked) {
            return R(lockedFailure());  // a partial answer would look like missing items
        }
        QList<KeychainEntry> entries;
        for (GList *node = found->items.get(); node != nullptr; node = node->next) {
            auto *item = static_cast<SecretItem *>(node->data);
            const HashPtr attributes(secret_item_get_attributes(item));
            const auto *account = static_cast<const gchar *>(g_hash_table_lookup(attributes.get(), "account"));
            const ValuePtr value(secret_item_get_secret(item));
            if (account == nullptr || !value) {
                continue;
            }
            gsize length = 0;
            const gchar *bytes = secret_value_get(value.get(), &length);
            entries.append({QString::fromUtf8(account), QByteArray(bytes, static_cast<qsizetype>(length))});
        }
        return R::success(entries);
    });
}

KeychainResult<bool> contains(const KeychainItemQuery &query) {
    using R = KeychainResult<bool>;
    return withService<bool>([&](SecretService *service, ErrorSlot &slot) -> std::optional<R> {
        std::optional<ItemListPtr> items = search(service, query, SECRET_SEARCH_NONE, slot);
        if (!items) {
            return std::nullopt;
        }
        if (*items != nullptr) {
            return R::success(true);  // a locked item counts without being unlocked
        }
        std::optional<Found> found = findUnlocked(service, query, false, false, slot);
        if (!found) {
            return std::nullopt;
        }
        return found->locked ? R(lockedFailure()) : R::success(found->items != nullptr);
    });
}

KeychainResult<bool> write(const KeychainItemQuery &query, const QByteArray &secret, const char *contentType,
                           const QString &label) {
    using R = KeychainResult<bool>;
    return withService<bool>([&](SecretService *service, ErrorSlot &slot) -> std::optional<R> {
        // Storing into a missing or locked keyring asks the user to create or unlock it: not
        // again once dismissed. A dismissed question fails the store with whatever error the
        // service picks (gnome-keyring answers that the keyring it was to create does not
        // exist, which would otherwise read as a restarted service and ask again at once),
        // so the keyring's state before the store tells that it asked.
        const CollectionPtr collection(secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT,
                                                                        SECRET_COLLECTION_NONE, nullptr, slot.out()));
        if (slot.error != nullptr) {
            return std::nullopt;
        }
        const bool asks = !collection || secret_collection_get_locked(collection.get());
        if (asks && promptRefused.load()) {
            return R(lockedFailure());
        }
        const HashPtr attributes = attributesOf(query);
        const ValuePtr value(secret_value_new(secret.constData(), secret.size(), contentType));
        const gboolean stored = secret_service_store_sync(service, itemSchema(), attributes.get(), nullptr,
                                                          label.toUtf8().constData(), value.get(), nullptr, slot.out());
        if (!stored && asks) {
            promptRefused.store(true);
            return R(g_error_matches(slot.error, G_IO_ERROR, G_IO_ERROR_CANCELLED)
                         ? failureFrom(slot.error)
                         : KeychainFailure{KeychainStatus::interactionNotAllowed,
                                           QStringLiteral("The keyring was not created or unlocked")});
        }
        if (!stored) {
            return std::nullopt;
        }
        return R::success(true);
    });
}

QString itemLabel(const QString &key) {
    return QStringLiteral("Velmora: ") + key;
}

KeychainResult<bool> remove(const KeychainItemQuery &query) {
    using R = KeychainResult<bool>;
    return withService<bool>([&](SecretService *service, ErrorSlot &slot) -> std::optional<R> {
        std::optional<Found> found = findUnlocked(service, query, true, false, slot);
        if (!found) {
            return std::nullopt;
        }
        if (found->locked) {
            return R(lockedFailure());
        }
        for (GList *node = found->items.get(); node != nullptr; node = node->next) {
            if (!secret_item_delete_sync(static_cast<SecretItem *>(node->data), nullptr, slot.out())) {
                return std::nullopt;
            }
        }
        return R::success(found->items != nullptr);
    });
}

KeychainResult<bool> isDefaultCollectionUnlocked() {
    using R = KeychainResult<bool>;
    return withService<bool>([&](SecretService *service, ErrorSlot &slot) -> std::optional<R> {
        const CollectionPtr collection(secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT,
                                                                        SECRET_COLLECTION_NONE, nullptr, slot.out()));
        if (slot.error != nullptr) {
            return std::nullopt;
        }
        return R::success(collection && !secret_collection_get_locked(collection.get()));
    });
}

}  // namespace SecretServiceKeychain
