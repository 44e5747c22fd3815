#pragma once

// Closes the persisted-state store before the process ends: every change already handed
// to it is written to disk first. State changes after this are no longer saved.
void closePersistedStateStore();
