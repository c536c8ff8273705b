// Placeholder until the data-file area lands: plain files only.
#include <cstdio>
#include "media/file/file.h"
#include "media/layer.h"
namespace media {
// Each data-file call here fails or does nothing: Open returns handle 0, Close, Tell, Seek and
// Size return -1, Read returns 0 and Eof 1, and both archive setters report 0 without keeping
// anything.
void FileStartup() {}
void FileShutdown() {}
}
DataFileHandle DataFileOpen(const char*, int) { return 0; }
int DataFileClose(DataFileHandle) { return -1; }
size_t DataFileRead(void*, size_t, DataFileHandle) { return 0; }
int DataFileEof(DataFileHandle) { return 1; }
int64_t DataFileTell(DataFileHandle) { return -1; }
int DataFileSeek(DataFileHandle, int64_t, int) { return -1; }
int64_t DataFileSize(DataFileHandle) { return -1; }
int SetArchiveExtension(const char*) { return 0; }
int SetArchiveKey(const char*) { return 0; }
