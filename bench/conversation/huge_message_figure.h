#pragma once

// Threads holding one huge message beside a few ordinary ones: a 5 MB pasted log and
// 64K characters of dense inline code. For each: the open to the first painted frame,
// the longest the UI thread was held while the thread scrolled through the message and
// while its full-text viewer filled, and the memory the message added. Then "Show more"
// of the longest text it shows formatted.
void printHugeMessageFigures();
