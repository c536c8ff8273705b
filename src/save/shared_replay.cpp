// Replays to share: the single file's bytes, reading it without trusting it,
// and the identity of the data set a replay was played on.
#include "save/shared_replay.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "media/file/file.h"
#include "save/little_endian.h"
#include "save/payloads.h"

namespace {

// The first eight bytes of every packed file; UnpackSharedReplay reports a file that starts
// otherwise as not a replay file, even when it is too short.
constexpr char Magic[8] = {'Q', 'M', 'R', 'E', 'P', 'L', 'A', 'Y'};
// 64-bit FNV-1a. The `h` argument lets calls be chained, so several pieces hash as one stream, as
// HashDataFile does.
constexpr uint64_t FnvStart = 1469598103934665603ull;

uint64_t Fnv1a(const uint8_t* bytes, uint64_t size, uint64_t h = FnvStart) {
  for (uint64_t i = 0; i < size; ++i) {
    h ^= bytes[i];
    h *= 1099511628211ull;
  }
  return h;
}

// Low half first. For example, 0x0000000100000002 becomes 02 00 00 00 01 00 00 00.
void PutLe64(uint8_t* p, uint64_t v) {
  PutLe32(p, static_cast<uint32_t>(v));
  PutLe32(p + 4, static_cast<uint32_t>(v >> 32));
}

uint64_t GetLe64(const uint8_t* p) { return GetLe32(p) | static_cast<uint64_t>(GetLe32(p + 4)) << 32; }

// The largest file a valid replay can make; ReadSharedReplay refuses anything bigger before it
// allocates.
uint64_t MaxFileSize() { return SharedReplayHeaderSize + ReplayPayloadSize(ReplayMaxEvents) + SharedReplayTrailerSize; }

// Adds one data file to the identity: its name, its size and its bytes; a
// file that is not there adds nothing.
bool HashDataFile(const char* path, uint64_t* h) {
  // A missing file returns false, which ends the sx loop in DataSetIdentity.
  DataFileHandle file = DataFileOpen(path, 0);
  if (!file) return false;
  std::vector<uint8_t> bytes;
  uint8_t buf[4096];
  size_t n;
  while ((n = DataFileRead(buf, sizeof buf, file)) > 0) bytes.insert(bytes.end(), buf, buf + n);
  DataFileClose(file);
  *h = Fnv1a(reinterpret_cast<const uint8_t*>(path), strlen(path) + 1, *h);
  uint8_t size[8];
  PutLe64(size, bytes.size());
  *h = Fnv1a(size, 8, *h);
  *h = Fnv1a(bytes.data(), bytes.size(), *h);
  return true;
}

}  // namespace

// Text for the messages of ReadSharedReplay; a value outside the enum gives "?".
const char* SharedReplayCheckName(SharedReplayCheck check) {
  switch (check) {
    case SharedReplayCheck::Passed:
      return "passed";
    case SharedReplayCheck::Size:
      return "size";
    case SharedReplayCheck::Magic:
      return "not a replay file";
    case SharedReplayCheck::Format:
      return "format";
    case SharedReplayCheck::Sum:
      return "sum";
    case SharedReplayCheck::Version:
      return "version";
    case SharedReplayCheck::Stamp:
      return "stamp";
    case SharedReplayCheck::Events:
      return "events";
  }
  return "?";
}

// Layout: magic at 0, format at 8, dataVersion at 12, data set at 16, score at 24, 20-byte stamp
// at 28, event count at 48, payload from SharedReplayHeaderSize, then the FNV-1a of everything
// before it.
std::vector<uint8_t> PackSharedReplay(const SharedReplay& shared) {
  std::vector<uint8_t> out(SharedReplayHeaderSize + shared.payload.size() + SharedReplayTrailerSize);
  uint8_t* p = out.data();
  memcpy(p, Magic, 8);
  PutLe32(p + 8, SharedReplayFormat);
  PutLe32(p + 12, dataVersion);
  PutLe64(p + 16, shared.dataSetId);
  PutLe32(p + 24, shared.record.score);
  memcpy(p + 28, shared.record.replayStamp, 20);
  PutLe32(p + 48, shared.record.replayEventCount);
  // The guard skips memcpy from an empty vector's data pointer.
  if (!shared.payload.empty()) memcpy(p + SharedReplayHeaderSize, shared.payload.data(), shared.payload.size());
  const uint64_t body = out.size() - SharedReplayTrailerSize;
  PutLe64(p + body, Fnv1a(p, body));
  return out;
}

// Checks run in a fixed order. The count is bounded before the exact size is checked against it,
// and the sum is checked before the version, so a damaged file reads as "sum". `out` is written
// only when every check passes.
SharedReplayCheck UnpackSharedReplay(const uint8_t* bytes, uint64_t size, SharedReplay* out) {
  if (size < SharedReplayHeaderSize + SharedReplayTrailerSize) {
    return size >= 8 && memcmp(bytes, Magic, 8) != 0 ? SharedReplayCheck::Magic : SharedReplayCheck::Size;
  }
  if (memcmp(bytes, Magic, 8) != 0) return SharedReplayCheck::Magic;
  if (GetLe32(bytes + 8) != SharedReplayFormat) return SharedReplayCheck::Format;
  const uint32_t count = GetLe32(bytes + 48);
  // For example, a count one higher than the payload holds fails here, as a size.
  if (count > ReplayMaxEvents || size != SharedReplayHeaderSize + ReplayPayloadSize(count) + SharedReplayTrailerSize)
    return SharedReplayCheck::Size;
  const uint64_t body = size - SharedReplayTrailerSize;
  if (GetLe64(bytes + body) != Fnv1a(bytes, body)) return SharedReplayCheck::Sum;
  if (GetLe32(bytes + 12) != dataVersion) return SharedReplayCheck::Version;
  ScoreRecordView record = {};
  record.score = GetLe32(bytes + 24);
  memcpy(record.replayStamp, bytes + 28, 20);
  record.replayEventCount = count;
  // An empty stamp fails too, whatever IsReplayStamp says.
  if (!IsReplayStamp(record.replayStamp) || record.replayStamp[0] == 0) return SharedReplayCheck::Stamp;
  uint32_t seed = 0;
  RecordList events;
  // The events are parsed only to prove they are well formed; the list is freed and only the raw
  // bytes are kept.
  const ReplayCheck parsed =
      ParseReplayPayload(bytes + SharedReplayHeaderSize, ReplayPayloadSize(count), count, &seed, &events);
  RecordListClear(&events);
  if (parsed != ReplayCheck::Passed) return SharedReplayCheck::Events;
  out->dataSetId = GetLe64(bytes + 16);
  out->record = record;
  out->payload.assign(bytes + SharedReplayHeaderSize, bytes + SharedReplayHeaderSize + ReplayPayloadSize(count));
  return SharedReplayCheck::Passed;
}

// On each failure `why` gets the reason and false is returned.
bool ReadSharedReplay(const char* path, SharedReplay* out, std::string* why) {
  // Without waiting on whatever is not a regular file.
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *why = strerror(errno);
    return false;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    *why = "not a regular file";
    return false;
  }
  // The size is capped before the buffer is sized from it.
  if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) > MaxFileSize()) {
    close(fd);
    *why = "check failed: size";
    return false;
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size));
  size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  if (got != bytes.size()) {
    *why = "cannot be read whole";
    return false;
  }
  const SharedReplayCheck check = UnpackSharedReplay(bytes.data(), bytes.size(), out);
  if (check != SharedReplayCheck::Passed) {
    *why = std::string("check failed: ") + SharedReplayCheckName(check);
    return false;
  }
  return true;
}

// Every byte, size and name of the listed data files goes into one chained hash, in a fixed order;
// a file that is not there adds nothing.
uint64_t DataSetIdentity() {
  uint64_t h = FnvStart;
  char path[64];
  // Stage files are named by one letter or digit of an exit code.
  for (char c = '0'; c <= 'z'; ++c) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) continue;
    snprintf(path, sizeof path, "data/res/game/s%c.txt", c);
    HashDataFile(path, &h);
  }
  HashDataFile("data/res/game/sxnum.txt", &h);
  // Numbered files count only up to the first gap: with sx4 missing, sx5 is not hashed.
  for (unsigned k = 0; k < 1000; ++k) {
    snprintf(path, sizeof path, "data/res/game/sx%u.txt", k);
    if (!HashDataFile(path, &h)) break;
  }
  for (const char* name : {"data/res/game/tblpanel.txt", "data/res/game/tblenemy.txt", "data/res/game/grpenemy.txt",
                           "data/res/game/nv0.txt", "data/res/game/nv1.txt", "data/res/roll/roll.txt"})
    HashDataFile(name, &h);
  return h;
}

std::string DataSetIdentityText(uint64_t identity) {
  char text[17];
  // Sixteen zero-padded lowercase hex digits, so 255 gives "00000000000000ff".
  snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(identity));
  return text;
}

// The replay file named by the record's stamp is read at the size its event count implies and
// parsed as a check. The data set identity is computed at the time of this call.
bool SharedReplayOfRecord(const ScoreRecordView& record, SharedReplay* out, std::string* why) {
  if (!record.replayStamp[0]) {
    *why = "no such line";
    return false;
  }
  char path[64];
  ReplayPathOf(record.replayStamp, path);
  // The count is bounded before it sizes the payload buffer.
  if (record.replayEventCount > ReplayMaxEvents) {
    *why = std::string(path) + ": check failed: size";
    return false;
  }
  std::vector<uint8_t> payload(static_cast<size_t>(ReplayPayloadSize(record.replayEventCount)));
  const SealedCheck sealed = ReadSealedFileChecked(path, payload.data(), static_cast<uint32_t>(payload.size()));
  if (sealed != SealedCheck::Passed) {
    *why = std::string(path) + ": check failed: " + SealedCheckName(sealed);
    return false;
  }
  uint32_t seed = 0;
  RecordList events;
  const ReplayCheck parsed =
      ParseReplayPayload(payload.data(), payload.size(), record.replayEventCount, &seed, &events);
  RecordListClear(&events);
  if (parsed != ReplayCheck::Passed) {
    *why = std::string(path) + ": check failed: " + ReplayCheckName(parsed);
    return false;
  }
  out->record = record;
  out->payload = std::move(payload);
  out->dataSetId = DataSetIdentity();
  return true;
}
