// Tracked memory: every block carries a 64-byte header and sits in one list,
// so the layer can count what is held and list it at MediaEnd.
#pragma once

#include <cstdint>

// Size fresh (uncleared) bytes, or null when the heap refuses (the allocation
// report is then written to the log). `tag` is the caller's source name (its
// last 15 characters are kept) or null; the game passes null and -1.
void* TrackedAlloc(uint32_t size, const char* tag, int line);
// Releases a block from TrackedAlloc. Null is ignored.
void TrackedFree(void* block);
