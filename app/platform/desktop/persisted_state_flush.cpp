#include "platform/desktop/persisted_state_flush.h"

#include "core/hydrated_storage.h"
#include "data/storage/isar_hydrated_storage.h"

void closePersistedStateStore() {
    // The registry slot and the opener's memo are the store's only owners; once both let
    // go, its destructor drains the queued writes and closes the database.
    IsarHydratedStorage::forgetBuiltInstance();
    HydratedStorage::setInstance(nullptr);
}
