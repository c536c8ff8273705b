// Data files: the game's content, found as a plain file or as a member of a
// key-scrambled archive named after one of the path's folders, without the
// caller knowing which.
#pragma once

#include <cstddef>
#include <cstdint>

using DataFileHandle = uint32_t;  // 0 = failure

// Opens `path` (either separator). 0 when it is found neither in the archive
// that the path selects nor, when no archive does, as a plain file.
DataFileHandle DataFileOpen(const char* path, int flag);
int DataFileClose(DataFileHandle handle);  // 0, or -1 for an invalid handle
// Reads up to `count` bytes at the current position; the number read (0 at the end).
size_t DataFileRead(void* buffer, size_t count, DataFileHandle handle);
int DataFileEof(DataFileHandle handle);  // 1 at the end, 0 before it, -1 for an invalid handle

// Layer services beyond the game's use, for the image and sound loaders.
int64_t DataFileTell(DataFileHandle handle);  // -1 invalid
// SEEK_SET/CUR/END; 0, or -1 (position unchanged) for a target outside 0..size.
int DataFileSeek(DataFileHandle handle, int64_t offset, int origin);
int64_t DataFileSize(DataFileHandle handle);  // -1 invalid

int SetArchiveExtension(const char* extension);  // 0; without the dot; empty or 64+ bytes = default
int SetArchiveKey(const char* key);              // 0; first 12 bytes kept; null or "" clears the key
