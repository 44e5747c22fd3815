#pragma once

// Keeps the memory of large blocks in the process between their uses, while someone asks.
//
// The C library serves each block over 32 MB from a mapping of its own and unmaps it once
// freed. Laying out a paragraph of millions of characters again, as each key typed in it
// does, then has the kernel hand over and clear some 70 MB of fresh pages every time: most
// of the key's processor time (twice as much again in a virtual machine). While held, large
// blocks come from the heap, and a freed one stays there for the next layout; once the last
// holder lets go, blocks are mapped as before and the heap hands back what it no longer uses.
//
// For the main thread; the allocator's settings it changes are the whole process's. Without
// the GNU C library, or with a sanitizer's allocator, it changes nothing.
namespace LargeBlockReuse {

// `holder` asks for it (again: no change).
void hold(const void *holder);
// `holder` no longer asks for it (when it did not: no change).
void letGo(const void *holder);
// Whether anyone asks for it.
bool held();

}  // namespace LargeBlockReuse
