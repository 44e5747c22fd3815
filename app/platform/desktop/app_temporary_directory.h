#pragma once

#include <QString>

// The application's private temporary folder: "$XDG_RUNTIME_DIR/velmora" when the
// session has a runtime folder, else "<system temp>/velmora-<uid>". It is created with
// mode 0700; an existing one must be a real folder owned by the user (never a link
// someone planted in a shared /tmp), and is narrowed to 0700.
// Throws std::runtime_error when no such folder can be had.
QString applicationTemporaryDirectory();
