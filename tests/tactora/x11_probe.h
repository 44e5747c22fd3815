#pragma once

// Direct looks at the test's X server, kept apart from Qt code (Xlib's macros clash
// with Qt's names).

// How many keycodes carry `keysym` as their first symbol right now.
int keycodesCarrying(unsigned long keysym);

// Stands in for a window manager: publishes workspaces on the root window and takes
// the requests to change them. Removes what it published when it goes.
class FakeWindowManager {
public:
    FakeWindowManager();
    ~FakeWindowManager();
    FakeWindowManager(const FakeWindowManager &) = delete;
    FakeWindowManager &operator=(const FakeWindowManager &) = delete;

    void publish(long count, long current);
    // The workspace asked for by the next request, or -1 when none came in time.
    long nextRequest(int timeoutMs);

private:
    struct State;
    State *state_;
};
