/*
 * Implements the consent flow's input permission on the Tactora object: the permission question
 * and request are forwarded to it, the permission counts as obtainable only in an X11 session, and
 * listen keeps at most one connection stream whose connected events become connectionNotice.
 */
#include "remote_control/consent/input_permission.h"

#include "tactora.h"

TactoraInputPermission::TactoraInputPermission(Tactora &tactora, QObject *parent)
    : InputPermission(parent), tactora_(tactora) {}

QCoro::Task<bool> TactoraInputPermission::isGranted() {
    co_return co_await tactora_.isPermissionGranted();
}

QCoro::Task<void> TactoraInputPermission::request() {
    co_await tactora_.requestPermission();
}

bool TactoraInputPermission::x11Session() {
    // Either marker means Wayland: a session type of " Wayland" trims and lowercases to wayland.
    const bool wayland =
        qgetenv("XDG_SESSION_TYPE").trimmed().toLower() == "wayland" || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    return !wayland && !qEnvironmentVariableIsEmpty("DISPLAY");
}

bool TactoraInputPermission::canBeGranted() const {
    return x11Session();
}

void TactoraInputPermission::listen(bool on) {
    if (on && stream_ == nullptr) {
        stream_ = tactora_.connectionStream(this);
        connect(stream_, &TactoraConnectionStream::connection, this, [this](bool connected) {
            if (connected) {
                Q_EMIT connectionNotice();
            }
        });
    } else if (!on && stream_ != nullptr) {
        delete std::exchange(stream_, nullptr);
    }
}
