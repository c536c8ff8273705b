// Data-file internals shared with the layer's tests: the access table the
// data-file operations go through, and the archive settings in force.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "media/file/archive_format.h"
#include "media/file/file.h"

namespace media {

// Twelve operations, in this order; the archive-aware table and the plain one
// differ only in how they open.
struct FileAccessTable {
  DataFileHandle (*open)(const char* path, int flag);
  int (*close)(DataFileHandle handle);
  int64_t (*tell)(DataFileHandle handle);
  int (*seek)(DataFileHandle handle, int64_t offset, int origin);
  // Reads count x size bytes at most; returns the number of bytes read.
  size_t (*read)(void* buffer, size_t count, size_t size, DataFileHandle handle);
  int (*eof)(DataFileHandle handle);
  int (*idleWait)(DataFileHandle handle);
  int (*setCurrentDir)(const char* path);
  int (*getCurrentDir)(char* buffer, size_t size);
  int (*findFirst)(const char* pattern, void* found);
  int (*findNext)(int search, void* found);
  int (*findClose)(int search);
};

// The table in force (starting the area first when nothing has yet).
const FileAccessTable& InstalledFileAccessTable();
// The key table archives are opened with, and the archive extension.
archive::KeyTable CurrentArchiveKeyTable();
std::string CurrentArchiveExtension();

// ---- paths (file_paths.cpp) ----
// The absolute path's parts from the root (relative paths start at the current
// folder), "." dropped and ".." applied; either separator splits.
std::vector<std::string> CanonicalParts(const char* path);
// parts[from, to) upper-cased and joined with backslashes: an archive member's
// name as its table stores it.
std::string JoinUpper(const std::vector<std::string>& parts, size_t from, size_t to);

}  // namespace media
