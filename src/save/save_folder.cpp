// The save folder as a whole: the lock that keeps a second copy of the game
// off it, and the clean-up of what interrupted writes left there.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "save/save.h"

namespace {
int lockFd = -1;

bool IsStampText(const char* text, size_t length) {
  if (length == 0 || length > 19) return false;
  for (size_t i = 0; i < length; ++i)
    if (!((text[i] >= '0' && text[i] <= '9') || text[i] == '_' || text[i] == '-')) return false;
  return true;
}

bool EndsWith(const char* name, size_t length, const char* tail) {
  const size_t n = strlen(tail);
  return length >= n && memcmp(name + length - n, tail, n) == 0;
}

// A replay file that no record of the table names: "r" STAMP ".zq".
bool OrphanedReplay(const char* name) {
  const size_t length = strlen(name);
  if (name[0] != 'r' || !EndsWith(name, length, ".zq") || !IsStampText(name + 1, length - 4)) return false;
  for (int k = 0; k < ScoreRecordCount; ++k) {
    const ScoreRecordView record = GetScoreRecord(k);
    if (record.replayStamp[0] != 0 && strnlen(record.replayStamp, 20) == length - 4 &&
        memcmp(record.replayStamp, name + 1, length - 4) == 0)
      return false;
  }
  return true;
}
}  // namespace

SaveFolderLock LockSaveFolder() {
  if (lockFd >= 0) return SaveFolderLock::Held;
  const int fd = open(SaveFolderLockPath, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) {
    // Something that is there under the name and is no file (a folder, a
    // link, a FIFO) would let a second copy run beside this one: refused.
    struct stat st;
    if (lstat(SaveFolderLockPath, &st) == 0 && !S_ISREG(st.st_mode)) return SaveFolderLock::NotAFile;
    // A folder where no lock file can be made (missing, read-only) has no
    // writer to keep out either: the game goes on as its writes fail.
    return SaveFolderLock::Unlocked;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return SaveFolderLock::NotAFile;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const bool busy = errno == EWOULDBLOCK;
    close(fd);
    // A file that cannot be locked keeps nobody out either.
    return busy ? SaveFolderLock::Busy : SaveFolderLock::NotAFile;
  }
  lockFd = fd;
  return SaveFolderLock::Held;
}

void UnlockSaveFolder() {
  if (lockFd < 0) return;
  flock(lockFd, LOCK_UN);
  close(lockFd);
  lockFd = -1;
}

bool SaveFolderLocked() { return lockFd >= 0; }

int CleanSaveFolder() {
  // Only the holder of the lock may: another copy's write in flight would
  // look like an orphan too.
  if (lockFd < 0) return 0;
  DIR* dir = opendir(SaveFolder);
  if (!dir) return 0;
  const int dirFd = dirfd(dir);
  int removed = 0;
  while (const dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    const size_t length = strlen(name);
    if (!EndsWith(name, length, ".tmp") && !OrphanedReplay(name)) continue;
    struct stat st;
    if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    if (unlinkat(dirFd, name, 0) == 0) ++removed;
  }
  closedir(dir);
  return removed;
}
