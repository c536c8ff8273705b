// Data files: plain files read through FileAccessThread, and members of
// key-scrambled archives found by walking the path's folders.
//
// A look-up makes the path absolute and canonical (upper case for comparing,
// the path's own letter case for opening files), then tries the archive named
// after each folder from the root down: "/work/data.zq" for anything under
// "/work/data/". The first archive that opens decides, even when the member is
// missing from it; only when no archive exists is the plain file opened.
//
// The layer works without MediaInit too (tools read archives through it): the
// first operation starts the area and the default access table.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "media/file/archive_format.h"
#include "media/file/file.h"
#include "media/file/file_internal.h"
#include "media/file/file_thread.h"
#include "media/layer.h"
#include "platform/platform.h"

namespace media {

namespace {

using archive::Entry;

constexpr size_t MaxOpenFiles = 512;
constexpr size_t MaxOpenArchives = 512;
constexpr uint32_t HandleBase = 0xF0000000;
constexpr size_t MaxExtension = 63;
constexpr const char* DefaultExtension = "KWA";
constexpr size_t CacheSize = 64 * 1024;

// ---- plain files ----

struct PlainFile {
  int fd = -1;
  uint64_t size = 0;
  uint64_t position = 0;
  std::vector<uint8_t> cache;
  uint64_t cacheStart = 0;
  size_t cacheLength = 0;
};

struct OpenArchive;

struct DataFile {
  bool inUse = false;
  PlainFile* plain = nullptr;  // plain file, or null for a member
  OpenArchive* archive = nullptr;
  Entry entry;
  uint64_t position = 0;
  bool eof = false;
  std::vector<uint8_t> decoded;  // a compressed member, whole
};

// Archive bytes come through the plain-file reads.
class PlainSource : public archive::Source {
 public:
  explicit PlainSource(PlainFile* file) : file_(file) {}
  uint64_t Size() override { return file_->size; }
  bool ReadAt(uint64_t offset, void* buffer, size_t size) override;

 private:
  PlainFile* file_;
};

struct OpenArchive {
  std::string name;  // as opened (the path's own letter case)
  PlainFile* file = nullptr;
  std::unique_ptr<PlainSource> source;
  archive::Reader reader;
  int references = 0;  // open members
};

struct FileState {
  bool started = false;
  const FileAccessTable* table = nullptr;
  std::string extension = DefaultExtension;
  bool keySet = false;
  std::string key;
  std::vector<std::unique_ptr<OpenArchive>> archives;
  OpenArchive* remembered = nullptr;
  std::vector<std::string> rememberedPrefix;  // its folder's parts, upper case
  DataFile files[MaxOpenFiles];
  FileThread thread;
  bool threadFailed = false;
};
// Never destroyed: a program that ends without MediaEnd still has sounds
// streaming from its archives, and their teardown would outlive this.
FileState& S() {
  static FileState& state = *new FileState;
  return state;
}

PlainFile* PlainOpenFile(const std::string& path) {
  // Opened without waiting: a FIFO or a device in place of a data file is
  // refused below instead of blocking the open (for a regular file the flag
  // changes nothing).
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return nullptr;
  }
  FileState& s = S();
  if (!s.threadFailed && !s.thread.Start()) {
    LogWrite("ファイルアクセス専用スレッドの作成に失敗しました\n");
    s.threadFailed = true;  // reads then run on the caller's thread
  }
  PlainFile* f = new (std::nothrow) PlainFile;
  if (!f) {
    close(fd);
    return nullptr;
  }
  f->fd = fd;
  f->size = static_cast<uint64_t>(st.st_size);
  return f;
}

void PlainCloseFile(PlainFile* f) {
  if (!f) return;
  close(f->fd);
  delete f;
}

// Reads up to `size` bytes at the file's position through the read cache.
size_t PlainReadFile(PlainFile* f, void* buffer, size_t size) {
  if (f->position >= f->size) return 0;
  if (size > f->size - f->position) size = static_cast<size_t>(f->size - f->position);
  uint8_t* out = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < size) {
    if (f->position >= f->cacheStart && f->position < f->cacheStart + f->cacheLength) {
      size_t at = static_cast<size_t>(f->position - f->cacheStart);
      size_t n = std::min(size - done, f->cacheLength - at);
      memcpy(out + done, f->cache.data() + at, n);
      done += n;
      f->position += n;
      continue;
    }
    size_t want = size - done;
    if (f->cache.empty()) {
      try {
        f->cache.resize(CacheSize);
      } catch (const std::bad_alloc&) {
        // Without a cache every read goes straight to the file.
      }
    }
    if (want >= CacheSize || f->cache.empty()) {
      ssize_t n = S().thread.Read(f->fd, f->position, out + done, want);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
      f->position += static_cast<uint64_t>(n);
      continue;
    }
    ssize_t n = S().thread.Read(f->fd, f->position, f->cache.data(), CacheSize);
    if (n <= 0) {
      f->cacheLength = 0;
      break;
    }
    f->cacheStart = f->position;
    f->cacheLength = static_cast<size_t>(n);
  }
  return done;
}

bool PlainSource::ReadAt(uint64_t offset, void* buffer, size_t size) {
  if (offset > file_->size || size > file_->size - offset) return false;
  file_->position = offset;
  return PlainReadFile(file_, buffer, size) == size;
}

// ---- archives ----

void CloseArchive(OpenArchive* a) {
  FileState& s = S();
  if (s.remembered == a) {
    s.remembered = nullptr;
    s.rememberedPrefix.clear();
  }
  PlainCloseFile(a->file);
  for (auto it = s.archives.begin(); it != s.archives.end(); ++it)
    if (it->get() == a) {
      s.archives.erase(it);
      break;
    }
}

void PurgeUnreferenced() {
  FileState& s = S();
  for (size_t i = s.archives.size(); i-- > 0;) {
    OpenArchive* a = s.archives[i].get();
    if (a->references == 0 && a != s.remembered) CloseArchive(a);
  }
}

archive::KeyTable CurrentKeyTable() {
  FileState& s = S();
  if (!s.keySet) return archive::MakeKeyTable(nullptr, 0);
  return archive::MakeKeyTable(s.key.data(), s.key.size());
}

// The archive file `name`, already open or opened now; null when it does not
// exist or is not a readable archive.
OpenArchive* OpenArchiveFile(const std::string& name) {
  FileState& s = S();
  for (auto& a : s.archives)
    if (a->name == name) return a.get();
  if (s.archives.size() >= MaxOpenArchives) PurgeUnreferenced();
  if (s.archives.size() >= MaxOpenArchives) return nullptr;
  PlainFile* file = PlainOpenFile(name);
  if (!file) return nullptr;
  std::unique_ptr<OpenArchive> a;
  archive::OpenResult result;
  try {
    a = std::make_unique<OpenArchive>();
    a->name = name;
    a->file = file;
    a->source = std::make_unique<PlainSource>(file);
    result = a->reader.Open(a->source.get(), CurrentKeyTable());
    if (result == archive::OpenResult::Ok) s.archives.push_back(std::move(a));
  } catch (const std::bad_alloc&) {
    result = archive::OpenResult::NoMemory;
  }
  if (result != archive::OpenResult::Ok) {
    LogPrintf("アーカイブ %s を開けません : %s", name.c_str(), archive::Describe(result));
    PlainCloseFile(file);
    return nullptr;
  }
  return s.archives.back().get();
}

// ---- open records ----

DataFile* Lookup(DataFileHandle handle) {
  if (handle < HandleBase || handle - HandleBase >= MaxOpenFiles) return nullptr;
  DataFile& f = S().files[handle - HandleBase];
  return f.inUse ? &f : nullptr;
}

int FreeSlot() {
  FileState& s = S();
  for (size_t i = 0; i < MaxOpenFiles; ++i)
    if (!s.files[i].inUse) return static_cast<int>(i);
  LogWrite("同時に開けるファイルの数が限界を超えました\n");
  return -1;
}

uint64_t SizeOf(const DataFile& f) { return f.plain ? f.plain->size : f.entry.size; }

DataFileHandle OpenPlainRecord(const std::string& path) {
  int slot = FreeSlot();
  if (slot < 0) return 0;
  PlainFile* plain = PlainOpenFile(path);
  if (!plain) {
    LogWrite("ファイルのオープンに失敗しました\n");
    return 0;
  }
  DataFile& f = S().files[slot];
  f = DataFile{};
  f.inUse = true;
  f.plain = plain;
  return HandleBase + static_cast<uint32_t>(slot);
}

// Opens the member whose path inside the archive is parts[from...].
DataFileHandle OpenMember(OpenArchive* a, const std::vector<std::string>& parts, size_t from) {
  int slot = FreeSlot();
  if (slot < 0) return 0;
  std::string member = JoinUpper(parts, from, parts.size());
  Entry entry;
  if (!a->reader.FindMember(std::vector<std::string>(parts.begin() + static_cast<long>(from), parts.end()), &entry)) {
    LogPrintf("アーカイブ %s にファイル %s が見つかりませんでした", a->name.c_str(), member.c_str());
    return 0;
  }
  DataFile& f = S().files[slot];
  f = DataFile{};
  if (a->reader.MemberInRange(entry) && entry.IsCompressed()) {
    // The decoded member is the one large allocation of an open; without
    // memory for it the open fails like any other.
    try {
      f.decoded.reserve(entry.size);
    } catch (const std::bad_alloc&) {
      LogWrite("ファイルの情報を格納するメモリの確保に失敗しました\n");
      f = DataFile{};
      return 0;
    }
  }
  if (!a->reader.MemberInRange(entry) || (entry.IsCompressed() && !a->reader.LoadMember(entry, &f.decoded))) {
    LogPrintf("アーカイブ %s のファイル %s が壊れています", a->name.c_str(), member.c_str());
    f = DataFile{};
    return 0;
  }
  f.inUse = true;
  f.archive = a;
  f.entry = entry;
  ++a->references;
  return HandleBase + static_cast<uint32_t>(slot);
}

// ---- the access tables' operations ----

DataFileHandle PlainOpen(const char* path, int) { return OpenPlainRecord(path); }

DataFileHandle ArchiveOpen(const char* path, int) {
  FileState& s = S();
  std::vector<std::string> parts = CanonicalParts(path);
  if (parts.empty()) return 0;
  // The remembered archive serves every path below its folder, compared part by part.
  if (s.remembered && parts.size() > s.rememberedPrefix.size()) {
    size_t k = 0;
    while (k < s.rememberedPrefix.size() && archive::UpperAscii(parts[k]) == s.rememberedPrefix[k]) ++k;
    if (k == s.rememberedPrefix.size()) return OpenMember(s.remembered, parts, k);
  }

  std::string name;
  for (size_t k = 0; k + 1 < parts.size(); ++k) {
    name += '/';
    name += parts[k];
    OpenArchive* a = OpenArchiveFile(name + "." + s.extension);
    if (!a) continue;
    std::vector<std::string> prefix;
    for (size_t i = 0; i <= k; ++i) prefix.push_back(archive::UpperAscii(parts[i]));
    s.remembered = a;
    s.rememberedPrefix = std::move(prefix);
    DataFileHandle h = OpenMember(a, parts, k + 1);
    PurgeUnreferenced();
    return h;
  }
  std::string plain;
  for (const std::string& p : parts) plain += "/" + p;
  return OpenPlainRecord(plain);
}

int CommonClose(DataFileHandle handle) {
  DataFile* f = Lookup(handle);
  if (!f) return -1;
  if (f->plain) PlainCloseFile(f->plain);
  if (f->archive) --f->archive->references;
  *f = DataFile{};
  return 0;
}

int64_t CommonTell(DataFileHandle handle) {
  DataFile* f = Lookup(handle);
  if (!f) return -1;
  return static_cast<int64_t>(f->plain ? f->plain->position : f->position);
}

int CommonSeek(DataFileHandle handle, int64_t offset, int origin) {
  DataFile* f = Lookup(handle);
  if (!f) return -1;
  int64_t size = static_cast<int64_t>(SizeOf(*f));
  int64_t base = origin == SEEK_SET ? 0 : origin == SEEK_CUR ? CommonTell(handle) : origin == SEEK_END ? size : -1;
  if (base < 0) return -1;
  if (offset < -base || offset > size - base) return -1;
  uint64_t target = static_cast<uint64_t>(base + offset);
  if (f->plain) {
    f->plain->position = target;
  } else {
    f->position = target;
    f->eof = false;
  }
  return 0;
}

size_t CommonRead(void* buffer, size_t count, size_t size, DataFileHandle handle) {
  DataFile* f = Lookup(handle);
  if (!f || !buffer || size == 0 || count == 0) return 0;
  if (count > SIZE_MAX / size) return 0;
  size_t want = count * size;
  if (f->plain) return PlainReadFile(f->plain, buffer, want);
  uint64_t left = f->entry.size - std::min<uint64_t>(f->position, f->entry.size);
  if (want > left) want = static_cast<size_t>(left);
  if (want == 0) {
    f->eof = true;
    return 0;
  }
  if (f->entry.IsCompressed()) {
    memcpy(buffer, f->decoded.data() + f->position, want);
  } else if (!f->archive->reader.ReadStored(f->entry, f->position, buffer, want)) {
    return 0;
  }
  f->position += want;
  return want;
}

int CommonEof(DataFileHandle handle) {
  DataFile* f = Lookup(handle);
  if (!f) return -1;
  return CommonTell(handle) >= static_cast<int64_t>(SizeOf(*f)) ? 1 : 0;
}

int IdleWait(DataFileHandle) { return 0; }
int SetCurrentDir(const char* path) { return path && chdir(path) == 0 ? 0 : -1; }
int GetCurrentDir(char* buffer, size_t size) { return buffer && getcwd(buffer, size) ? 0 : -1; }
// Directory searches are not offered on this platform.
int FindFirst(const char*, void*) { return -1; }
int FindNext(int, void*) { return -1; }
int FindClose(int) { return -1; }

const FileAccessTable ArchiveTable = {ArchiveOpen, CommonClose,   CommonTell,    CommonSeek, CommonRead, CommonEof,
                                      IdleWait,    SetCurrentDir, GetCurrentDir, FindFirst,  FindNext,   FindClose};
const FileAccessTable PlainTable = {PlainOpen, CommonClose,   CommonTell,    CommonSeek, CommonRead, CommonEof,
                                    IdleWait,  SetCurrentDir, GetCurrentDir, FindFirst,  FindNext,   FindClose};

const FileAccessTable& Table() {
  FileState& s = S();
  if (!s.started) FileStartup();
  return *s.table;
}

}  // namespace

void FileStartup() {
  FileState& s = S();
  s.table = settings.useArchives ? &ArchiveTable : &PlainTable;
  s.started = true;
}

void FileShutdown() {
  FileState& s = S();
  for (size_t i = 0; i < MaxOpenFiles; ++i)
    if (s.files[i].inUse) CommonClose(HandleBase + static_cast<uint32_t>(i));
  s.remembered = nullptr;
  s.rememberedPrefix.clear();
  while (!s.archives.empty()) CloseArchive(s.archives.back().get());
  s.thread.Stop();
  s.threadFailed = false;
  s.started = false;
}

int OpenDataFileCount() {
  int open = 0;
  for (const DataFile& f : S().files) open += f.inUse ? 1 : 0;
  return open;
}

int OpenArchiveCount() { return static_cast<int>(S().archives.size()); }

const FileAccessTable& InstalledFileAccessTable() {
  FacadeGuard guard;
  return Table();
}

archive::KeyTable CurrentArchiveKeyTable() {
  FacadeGuard guard;
  return CurrentKeyTable();
}

std::string CurrentArchiveExtension() {
  FacadeGuard guard;
  return S().extension;
}

}  // namespace media

using media::FacadeGuard;

DataFileHandle DataFileOpen(const char* path, int flag) {
  FacadeGuard guard;
  if (!path) return 0;
  // The look-up's own small allocations (path parts, names) may be refused
  // too; every record is complete before it is marked in use, so nothing is
  // left half made.
  try {
    return media::Table().open(path, flag ? 1 : 0);
  } catch (const std::bad_alloc&) {
    media::LogWrite("ファイルの情報を格納するメモリの確保に失敗しました\n");
    return 0;
  }
}

int DataFileClose(DataFileHandle handle) {
  FacadeGuard guard;
  return media::Table().close(handle);
}

size_t DataFileRead(void* buffer, size_t count, DataFileHandle handle) {
  FacadeGuard guard;
  return media::Table().read(buffer, count, 1, handle);
}

int DataFileEof(DataFileHandle handle) {
  FacadeGuard guard;
  const media::FileAccessTable& t = media::Table();
  int64_t at = t.tell(handle);
  if (at < 0) return -1;
  int result = t.seek(handle, 0, SEEK_END) == 0 && t.tell(handle) == at ? 1 : 0;
  t.seek(handle, at, SEEK_SET);
  return result;
}

int64_t DataFileTell(DataFileHandle handle) {
  FacadeGuard guard;
  return media::Table().tell(handle);
}

int DataFileSeek(DataFileHandle handle, int64_t offset, int origin) {
  FacadeGuard guard;
  return media::Table().seek(handle, offset, origin);
}

int64_t DataFileSize(DataFileHandle handle) {
  FacadeGuard guard;
  const media::FileAccessTable& t = media::Table();
  int64_t at = t.tell(handle);
  if (at < 0) return -1;
  t.seek(handle, 0, SEEK_END);
  int64_t size = t.tell(handle);
  t.seek(handle, at, SEEK_SET);
  return size;
}

int SetArchiveExtension(const char* extension) {
  FacadeGuard guard;
  media::FileState& s = media::S();
  size_t length = extension ? strlen(extension) : 0;
  s.extension = length == 0 || length > media::MaxExtension ? media::DefaultExtension : extension;
  return 0;
}

int SetArchiveKey(const char* key) {
  FacadeGuard guard;
  media::FileState& s = media::S();
  // An empty key cannot be repeated to 12 bytes: it counts as no key.
  if (!key || !*key) {
    s.keySet = false;
    s.key.clear();
  } else {
    s.keySet = true;
    s.key.assign(key, strnlen(key, media::archive::KeySize));
  }
  return 0;
}
