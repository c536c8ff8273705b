// Archive format: key table, scrambling, header and table records, the
// checked reader and the table-block writer. The LZ coder is in lz.cpp.
#include "media/file/archive_format.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <unordered_set>

namespace media::archive {

namespace {

// Little-endian reads: Get16 of the bytes 34 12 is 0x1234, and Get64 joins two Get32 halves, low
// half first.
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
uint64_t Get64(const uint8_t* p) { return Get32(p) | (static_cast<uint64_t>(Get32(p + 4)) << 32); }
// Put16 and the vector forms of Put32 and Put64 append little-endian bytes; the pointer form of
// Put32 writes in place.
void Put16(std::vector<uint8_t>* out, uint16_t v) {
  out->push_back(static_cast<uint8_t>(v));
  out->push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put32(std::vector<uint8_t>* out, uint32_t v) {
  uint8_t b[4];
  Put32(b, v);
  out->insert(out->end(), b, b + 4);
}
void Put64(std::vector<uint8_t>* out, uint64_t v) {
  Put32(out, static_cast<uint32_t>(v));
  Put32(out, static_cast<uint32_t>(v >> 32));
}

// Swap exchanges the nibbles, turning 0x12 into 0x21; RotateRight(0x01, 3) is 0x20.
uint8_t Swap(uint8_t b) { return static_cast<uint8_t>((b << 4) | (b >> 4)); }
uint8_t RotateRight(uint8_t b, int n) { return static_cast<uint8_t>((b >> n) | (b << (8 - n))); }

// Depth limit for walking directory trees read from an archive.
constexpr int MaxDepth = 256;

}  // namespace

// The key's bytes repeat to fill the table, so a two-byte key gives its bytes alternately; a null
// or empty key skips the fill. Each of the first twelve positions then gets its own fixed change.
KeyTable MakeKeyTable(const char* key, size_t length) {
  KeyTable t{};
  if (key && length > 0)
    for (size_t i = 0; i < KeySize; ++i) t[i] = static_cast<uint8_t>(key[i % length]);
  t[0] = static_cast<uint8_t>(~t[0]);
  t[1] = Swap(t[1]);
  t[2] ^= 0x8A;
  t[3] = static_cast<uint8_t>(~Swap(t[3]));
  t[4] = static_cast<uint8_t>(~t[4]);
  t[5] ^= 0xAC;
  t[6] = static_cast<uint8_t>(~t[6]);
  t[7] = static_cast<uint8_t>(~RotateRight(t[7], 3));
  t[8] = RotateRight(t[8], 5);
  t[9] ^= 0x7F;
  t[10] = static_cast<uint8_t>(Swap(t[10]) ^ 0xD6);
  t[11] ^= 0xCC;
  return t;
}

// Open falls back to this table when the given key does not yield a header.
KeyTable FallbackKeyTable() {
  KeyTable t;
  t.fill(0xFF);
  return t;
}

// Each byte is XOR-ed with the key at its file offset modulo KeySize, so one call both scrambles
// and unscrambles, and any slice of the file can be done alone. At offset 14, k starts at 2:
// key[2..11] serve the first ten bytes, and the groups after that start at key[0].
void Scramble(uint8_t* data, size_t size, uint64_t fileOffset, const KeyTable& key) {
  size_t k = static_cast<size_t>(fileOffset % KeySize);
  size_t i = 0;
  // Align to the key period, then xor whole 12-byte groups.
  while (i < size && k != 0) {
    data[i++] ^= key[k];
    k = (k + 1) % KeySize;
  }
  for (; i + KeySize <= size; i += KeySize)
    for (size_t j = 0; j < KeySize; ++j) data[i + j] ^= key[j];
  for (size_t j = 0; i < size; ++i, ++j) data[i] ^= key[j];
}

// Takes HeaderSize unscrambled bytes, checks the magic and a version below 4, and then reads five
// 32-bit fields. Open checks their ranges; this function does not.
bool DecodeHeader(const uint8_t* raw, Header* header) {
  if (raw[0] != 'K' || raw[1] != 'W') return false;
  header->version = Get16(raw + 2);
  if (header->version >= 4) return false;
  header->blockSize = Get32(raw + 4);
  header->dataOffset = Get32(raw + 8);
  header->blockOffset = Get32(raw + 12);
  header->fileTableOffset = Get32(raw + 16);
  header->dirTableOffset = Get32(raw + 20);
  return true;
}

void EncodeHeader(const Header& header, uint8_t* raw) {
  raw[0] = 'K';
  raw[1] = 'W';
  raw[2] = static_cast<uint8_t>(header.version);
  raw[3] = static_cast<uint8_t>(header.version >> 8);
  Put32(raw + 4, header.blockSize);
  Put32(raw + 8, header.dataOffset);
  Put32(raw + 12, header.blockOffset);
  Put32(raw + 16, header.fileTableOffset);
  Put32(raw + 20, header.dirTableOffset);
}

// Only ASCII a..z change. Both bytes of any pair that IsSjisPair accepts are skipped, so a second
// byte in that range is left as it is.
std::string UpperAscii(const std::string& text) {
  std::string out = text;
  for (size_t i = 0; i < out.size(); ++i) {
    uint8_t c = static_cast<uint8_t>(out[i]);
    if (i + 1 < out.size() && IsSjisPair(c, static_cast<uint8_t>(out[i + 1]))) {
      ++i;
    } else if (c >= 'a' && c <= 'z') {
      out[i] = static_cast<char>(c - 'a' + 'A');
    }
  }
  return out;
}

// Splits on '/' or a backslash outside pairs and keeps empty parts: "a//b/" gives a, empty, b,
// empty, and an empty path gives one empty part.
std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < path.size(); ++i) {
    uint8_t c = static_cast<uint8_t>(path[i]);
    if (i + 1 < path.size() && IsSjisPair(c, static_cast<uint8_t>(path[i + 1]))) {
      parts.back() += path[i];
      parts.back() += path[++i];
    } else if (c == '/' || c == '\\') {
      parts.emplace_back();
    } else {
      parts.back() += path[i];
    }
  }
  return parts;
}

// Pads the upper-cased name to a multiple of 4 with at least one NUL: five bytes give 8 bytes and
// units 2, eight bytes give 12 bytes and units 3. checkSum is the low 16 bits of the byte sum.
SearchName MakeSearchName(const std::string& part) {
  SearchName name;
  std::string upper = UpperAscii(part);
  size_t bytes = (upper.size() + 4) / 4 * 4;
  if (bytes / 4 > 0xFFFF) bytes = 0xFFFF * 4;  // unreachable for real names; keeps the count in range
  name.units = static_cast<uint16_t>(bytes / 4);
  uint32_t sum = 0;
  for (size_t i = 0; i < upper.size() && i < bytes; ++i) sum += static_cast<uint8_t>(upper[i]);
  name.checkSum = static_cast<uint16_t>(sum);
  name.padded = upper.substr(0, bytes);
  name.padded.resize(bytes, '\0');
  return name;
}

// Comparing size against size_ - offset keeps offset + size from wrapping. A zero-size read at the
// very end succeeds.
bool MemorySource::ReadAt(uint64_t offset, void* buffer, size_t size) {
  if (offset > size_ || size > size_ - offset) return false;
  if (size) memcpy(buffer, data_ + offset, size);
  return true;
}

const char* Describe(OpenResult result) {
  switch (result) {
    case OpenResult::Ok:
      return "ok";
    case OpenResult::Truncated:
      return "truncated header";
    case OpenResult::BadMagic:
      return "not an archive (bad magic or version)";
    case OpenResult::BadTable:
      return "damaged table";
    case OpenResult::NoMemory:
      return "not enough memory for the table";
  }
  return "unknown error";
}

// Tries the given key and then the fallback key. A header that decodes under the given key to the
// magic with a version of 4 or more is BadMagic, and the fallback is not tried. The table block
// must lie inside the file, and both table offsets inside the block, with room for the root
// record. After any failure block_ is empty, which FindMember and ForEachFile test.
OpenResult Reader::Open(Source* source, const KeyTable& key) {
  source_ = source;
  block_.clear();
  uint64_t fileSize = source->Size();
  uint8_t raw[HeaderSize];
  if (fileSize < HeaderSize || !source->ReadAt(0, raw, HeaderSize)) return OpenResult::Truncated;
  uint8_t plain[HeaderSize];
  memcpy(plain, raw, HeaderSize);
  key_ = key;
  Scramble(plain, HeaderSize, 0, key_);
  if (!DecodeHeader(plain, &header_)) {
    if (plain[0] == 'K' && plain[1] == 'W') return OpenResult::BadMagic;  // version 4 or more
    memcpy(plain, raw, HeaderSize);
    key_ = FallbackKeyTable();
    Scramble(plain, HeaderSize, 0, key_);
    if (!DecodeHeader(plain, &header_)) return OpenResult::BadMagic;
  }
  const Header& h = header_;
  if (static_cast<uint64_t>(h.blockOffset) + h.blockSize > fileSize) return OpenResult::BadTable;
  if (h.fileTableOffset > h.blockSize || h.dirTableOffset > h.blockSize ||
      static_cast<uint64_t>(h.dirTableOffset) + DirRecordSize > h.blockSize)
    return OpenResult::BadTable;
  // An oversized blockSize from a damaged header becomes NoMemory instead of an exception.
  try {
    block_.resize(h.blockSize);
  } catch (const std::bad_alloc&) {
    block_ = std::vector<uint8_t>();
    return OpenResult::NoMemory;
  }
  if (!source->ReadAt(h.blockOffset, block_.data(), block_.size())) {
    block_.clear();
    return OpenResult::BadTable;
  }
  // The block is unscrambled at blockOffset, because the key position follows the file offset.
  Scramble(block_.data(), block_.size(), h.blockOffset, key_);
  return OpenResult::Ok;
}

// fileTableOffset is relative to the file table. The name offset comes first, then the attributes,
// three 64-bit times at 8, 16 and 24, the data offset at 32 and the size at 36. Only version 2 and
// later store storedSize at 40; older entries get StoredMark.
bool Reader::ReadEntry(uint64_t fileTableOffset, Entry* entry) const {
  size_t size = EntrySize(header_.version);
  uint64_t at = static_cast<uint64_t>(header_.fileTableOffset) + fileTableOffset;
  if (at > block_.size() || size > block_.size() - at) return false;
  const uint8_t* p = block_.data() + at;
  entry->nameOffset = Get32(p);
  entry->attributes = Get32(p + 4);
  entry->created = Get64(p + 8);
  entry->accessed = Get64(p + 16);
  entry->written = Get64(p + 24);
  entry->offset = Get32(p + 32);
  entry->size = Get32(p + 36);
  entry->storedSize = header_.version >= 2 ? Get32(p + 40) : StoredMark;
  return true;
}

// Reads four 32-bit fields at dirOffset in the directory table: self, parent, count and first
// entry.
bool Reader::ReadDir(uint32_t dirOffset, DirRecord* record) const {
  uint64_t at = static_cast<uint64_t>(header_.dirTableOffset) + dirOffset;
  if (at > block_.size() || DirRecordSize > block_.size() - at) return false;
  const uint8_t* p = block_.data() + at;
  record->self = Get32(p);
  record->parent = Get32(p + 4);
  record->count = Get32(p + 8);
  record->firstEntry = Get32(p + 12);
  return true;
}

// A name record holds units and checkSum, then units*4 bytes of the search form and units*4 bytes
// of the stored form, hence the units*8 bound. Units and checkSum reject most names before the
// byte compare.
bool Reader::NameMatches(uint32_t nameOffset, const SearchName& name) const {
  uint64_t at = nameOffset;
  if (at > block_.size() || 4 > block_.size() - at) return false;
  const uint8_t* p = block_.data() + at;
  uint16_t units = Get16(p);
  if (units != name.units || Get16(p + 2) != name.checkSum) return false;
  if (static_cast<uint64_t>(units) * 8 > block_.size() - at - 4) return false;
  return memcmp(p + 4, name.padded.data(), name.padded.size()) == 0;
}

bool Reader::StoredName(uint32_t nameOffset, std::string* name) const {
  name->clear();
  return AppendStoredName(nameOffset, name);
}

// Takes the stored form, which follows the search form, up to its first NUL. The name is refused
// if it would take the path past MaxPathLength; the min keeps the subtraction from wrapping when
// the path is already longer.
bool Reader::AppendStoredName(uint32_t nameOffset, std::string* path) const {
  uint64_t at = nameOffset;
  if (at > block_.size() || 4 > block_.size() - at) return false;
  const uint8_t* p = block_.data() + at;
  uint64_t units = Get16(p);
  if (units * 8 > block_.size() - at - 4) return false;
  const char* stored = reinterpret_cast<const char*>(p + 4 + units * 4);
  size_t length = strnlen(stored, units * 4);
  if (length > MaxPathLength - std::min(path->size(), MaxPathLength)) return false;
  path->append(stored, length);
  return true;
}

// A directory's entries are consecutive from firstEntry, EntrySize apart. wantDirectory separates
// a file from a directory of the same name.
bool Reader::FindIn(const DirRecord& dir, const SearchName& name, bool wantDirectory, Entry* entry) const {
  size_t size = EntrySize(header_.version);
  for (uint64_t i = 0; i < dir.count; ++i) {
    Entry e;
    if (!ReadEntry(dir.firstEntry + i * size, &e)) return false;  // the rest is out of range too
    if (e.IsDirectory() != wantDirectory) continue;
    if (NameMatches(e.nameOffset, name)) {
      *entry = e;
      return true;
    }
  }
  return false;
}

// A bad_alloc thrown while splitting the path becomes false.
bool Reader::FindMember(const std::string& path, Entry* entry) const {
  try {
    return FindMember(SplitPath(path), entry);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// A leading separator is dropped and empty or "." parts are skipped. A ".." part moves to the
// parent record and fails at the root. A directory entry's offset is its record's offset in the
// directory table. The last part must name a file, so "a/" fails.
bool Reader::FindMember(std::vector<std::string> parts, Entry* entry) const try {
  if (block_.empty() || parts.empty()) return false;
  DirRecord dir;
  if (!ReadDir(0, &dir)) return false;
  if (parts.size() > 1 && parts[0].empty()) parts.erase(parts.begin());  // a leading separator: the root
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    const std::string& p = parts[i];
    if (p.empty() || p == ".") continue;
    if (p == "..") {
      if (dir.parent == NoParent || !ReadDir(dir.parent, &dir)) return false;
      continue;
    }
    Entry sub;
    if (!FindIn(dir, MakeSearchName(p), true, &sub) || !ReadDir(sub.offset, &dir)) return false;
  }
  if (parts.back().empty()) return false;
  return FindIn(dir, MakeSearchName(parts.back()), false, entry);
} catch (const std::bad_alloc&) {
  return false;
}

// One path buffer serves the whole walk: each level appends its part on the
// way down and cuts it on the way up, so a deep tree of long names costs one
// path, not one per level.
bool Reader::Walk(uint32_t dirOffset, std::string* path, int depth,
                  const std::function<void(const std::string&, const Entry&)>& visit,
                  std::unordered_set<uint32_t>* seen) const {
  // Each directory record is listed once, so a damaged table with cycles ends.
  if (depth > MaxDepth || !seen->insert(dirOffset).second) return false;
  DirRecord dir;
  if (!ReadDir(dirOffset, &dir)) return false;
  size_t size = EntrySize(header_.version);
  // After every entry, each level cuts the path back to base. A failing entry aborts the whole
  // walk, even though visit may already have seen earlier files.
  const size_t base = path->size();
  for (uint64_t i = 0; i < dir.count; ++i) {
    Entry e;
    if (!ReadEntry(dir.firstEntry + i * size, &e)) return false;
    if (base > 0) path->push_back('/');
    if (!AppendStoredName(e.nameOffset, path)) return false;
    if (e.IsDirectory()) {
      if (!Walk(e.offset, path, depth + 1, visit, seen)) return false;
    } else {
      visit(*path, e);
    }
    path->resize(base);
  }
  return true;
}

// The extra byte covers a '/' pushed onto a full path before AppendStoredName refuses the name.
bool Reader::ForEachFile(const std::function<void(const std::string&, const Entry&)>& visit) const {
  if (block_.empty()) return false;
  try {
    std::unordered_set<uint32_t> seen;
    std::string path;
    path.reserve(MaxPathLength + 1);
    return Walk(0, &path, 0, visit, &seen);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// Member data starts at dataOffset + offset. A compressed member must decode to at most
// MaxDecodedSize and hold at least an LZ head, and its stored length is what must fit in the file.
bool Reader::MemberInRange(const Entry& entry) {
  if (entry.IsDirectory()) return false;
  uint64_t start = static_cast<uint64_t>(header_.dataOffset) + entry.offset;
  uint64_t length = entry.size;
  if (entry.IsCompressed()) {
    if (entry.size > MaxDecodedSize || entry.storedSize < LzHeadSize) return false;
    length = entry.storedSize;
  }
  uint64_t fileSize = source_->Size();
  return start <= fileSize && length <= fileSize - start;
}

// Reads a slice of a stored member, bounded by the member's size and unscrambled at its own file
// offset.
bool Reader::ReadStored(const Entry& entry, uint64_t position, void* buffer, size_t size) {
  if (position > entry.size || size > entry.size - position) return false;
  uint64_t at = static_cast<uint64_t>(header_.dataOffset) + entry.offset + position;
  if (!source_->ReadAt(at, buffer, size)) return false;
  Scramble(static_cast<uint8_t*>(buffer), size, at, key_);
  return true;
}

// A stored member is read straight into out. A compressed member is read whole and unscrambled,
// and it is decoded only if its LZ head gives the entry's size.
bool Reader::LoadMember(const Entry& entry, std::vector<uint8_t>* out) try {
  if (!MemberInRange(entry)) return false;
  if (!entry.IsCompressed()) {
    out->resize(entry.size);
    return ReadStored(entry, 0, out->data(), out->size());
  }
  std::vector<uint8_t> stored(entry.storedSize);
  uint64_t at = static_cast<uint64_t>(header_.dataOffset) + entry.offset;
  if (!source_->ReadAt(at, stored.data(), stored.size())) return false;
  Scramble(stored.data(), stored.size(), at, key_);
  LzHead head;
  if (!LzReadHead(stored.data(), stored.size(), &head) || head.decodedSize != entry.size) return false;
  out->resize(entry.size);
  return LzDecode(stored.data(), stored.size(), out->data(), out->size());
} catch (const std::bad_alloc&) {
  return false;
}

// Packs only from version 2, only when not told to store, and only for non-empty data. The packed
// form is kept only if it is strictly smaller: 100 bytes that pack to 100 are stored as is, with
// storedSize left at StoredMark.
std::vector<uint8_t> EncodeMember(const uint8_t* data, size_t size, uint16_t version, bool store,
                                  uint32_t* storedSize) {
  *storedSize = StoredMark;
  if (version >= 2 && !store && size > 0) {
    std::vector<uint8_t> packed = LzEncode(data, size);
    if (packed.size() < size) {
      *storedSize = static_cast<uint32_t>(packed.size());
      return packed;
    }
  }
  return std::vector<uint8_t>(data, data + size);
}

// Lays out the names, then the entries, then the directory records, and sets fileTableOffset,
// dirTableOffset and blockSize; the other header fields are left as they are. Each name record
// holds the search form and then the stored name, cut or padded to the same length.
std::vector<uint8_t> BuildTableBlock(const PackNode& root, Header* header) {
  size_t entrySize = EntrySize(header->version);
  std::vector<uint8_t> names;
  auto addName = [&names](const std::string& stored) {
    uint32_t at = static_cast<uint32_t>(names.size());
    SearchName search = MakeSearchName(stored);
    Put16(&names, search.units);
    Put16(&names, search.checkSum);
    names.insert(names.end(), search.padded.begin(), search.padded.end());
    std::string padded = stored.substr(0, search.padded.size());
    padded.resize(search.padded.size(), '\0');
    names.insert(names.end(), padded.begin(), padded.end());
    return at;
  };

  // Directories breadth first, so that each directory's entries are consecutive.
  std::vector<const PackNode*> dirs{&root};
  std::vector<DirRecord> records(1);
  records[0].self = NoParent;
  records[0].parent = NoParent;
  std::vector<uint8_t> entries;
  for (size_t d = 0; d < dirs.size(); ++d) {
    const PackNode* node = dirs[d];
    records[d].count = static_cast<uint32_t>(node->children.size());
    records[d].firstEntry = static_cast<uint32_t>(entries.size());
    for (const PackNode& child : node->children) {
      uint32_t entryAt = static_cast<uint32_t>(entries.size());
      Put32(&entries, addName(child.name));
      if (child.directory) {
        DirRecord rec;
        rec.self = entryAt;
        // Records and dirs share indices, so d * DirRecordSize is the parent's record offset.
        rec.parent = static_cast<uint32_t>(d * DirRecordSize);
        Put32(&entries, DirectoryAttribute);
        Put64(&entries, 0);
        Put64(&entries, 0);
        Put64(&entries, 0);
        // This is the record the directory will get: dirs.size() is read before the push below, so
        // ReadDir at this offset finds it.
        Put32(&entries, static_cast<uint32_t>(dirs.size() * DirRecordSize));
        Put32(&entries, 0);
        if (entrySize == 44) Put32(&entries, StoredMark);
        dirs.push_back(&child);
        records.push_back(rec);
      } else {
        Put32(&entries, FileAttribute);
        Put64(&entries, 0);
        Put64(&entries, 0);
        Put64(&entries, 0);
        Put32(&entries, child.offset);
        Put32(&entries, child.size);
        if (entrySize == 44) Put32(&entries, child.storedSize);
      }
    }
  }
  // Names come first, so the offsets addName returned, counted from the start of the names, are
  // already the block offsets that NameMatches reads.
  std::vector<uint8_t> block = std::move(names);
  header->fileTableOffset = static_cast<uint32_t>(block.size());
  block.insert(block.end(), entries.begin(), entries.end());
  header->dirTableOffset = static_cast<uint32_t>(block.size());
  for (const DirRecord& r : records) {
    Put32(&block, r.self);
    Put32(&block, r.parent);
    Put32(&block, r.count);
    Put32(&block, r.firstEntry);
  }
  header->blockSize = static_cast<uint32_t>(block.size());
  return block;
}

}  // namespace media::archive
