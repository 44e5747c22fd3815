#pragma once

#include <QString>

struct AppTheme;
class QKeyEvent;
class QWidget;

// What the sign-in frames add to the theme's style sheet for everything inside them: a
// focus ring on every control reached with Tab, a hover change on fields and buttons, a
// thin themed scroll bar, and a busy button that keeps its fill (so its white progress
// ring stays visible).
QString signInFrameStyleSheet(const AppTheme &theme);

// Return and Enter press the focused button of `scope` (tool buttons, push buttons and
// check boxes answer only Space by themselves). True when the key was used.
bool pressFocusedButtonOnReturn(QWidget *scope, QKeyEvent *event);
