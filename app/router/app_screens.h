#pragma once

class ScreenRegistry;

// What the UI library hands the application: one explicit list, so that nothing depends on
// a file's static initialiser, which a static library drops from any program that does not
// reference that file.

// Every route's screen, the desktop shell's frame and the shared components, into `registry`.
void registerAppScreens(ScreenRegistry &registry);

// Once at start (and in tests that show the application's own pages): the screens into the
// application's registry, and the remote-control prompts over the main window.
void installAppUi();

// Each owning folder's part of the list, defined beside the screens it builds.
void registerSignInScreens(ScreenRegistry &registry);       // screens/auth
void registerSplashScreen(ScreenRegistry &registry);        // screens/splash
void registerDesktopScreens(ScreenRegistry &registry);      // layouts
void registerCallScreen(ScreenRegistry &registry);          // screens/call
void registerConversationScreen(ScreenRegistry &registry);  // screens/conversation
void registerAppLogo(ScreenRegistry &registry);             // ui/common
// The process's consent dialogs over the main window, as the installed prompts (once).
void installRemoteControlPrompts();  // ui/remote_control
