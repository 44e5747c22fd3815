#pragma once

class QObject;

// Loads, while the application is idle, what opening the first conversation would
// otherwise load while the user waits: the font engines, shaping plans and glyphs of
// every style of text a message bubble uses, the conversation title's fonts and the
// icon font at the title bar's sizes. Nothing of it is shown.
namespace ConversationWarmUp {

// Does the work now, once per process; later calls (and calls after runSoon) return at once.
void run();

// Runs it on the event loop's next turn (called from a first paint, that is once the
// frame is on screen), unless `context` is gone by then.
void runSoon(QObject *context);

}  // namespace ConversationWarmUp
