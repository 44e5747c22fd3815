#pragma once

// What the application logic may ask of the main window, which lives in the UI layer.
// The UI registers the real window's controls with the registry at start
// (Vars::setWindowControls); until then the window counts as unfocused and focusing it
// does nothing.
class WindowControls {
public:
    virtual ~WindowControls() = default;

    // Shows the window (also when minimised or hidden), raises it and asks for focus.
    virtual void focus() = 0;
    // Whether the window manager reports the window as the active one.
    virtual bool isFocused() const = 0;
};
