// The archive file format shared by the data-file layer and the packing tool:
// the key table and scrambling, the LZ coder, the header, file entries,
// directory records and name records, and a checked reader over any byte
// source.
//
// Layout of an archive (all integers little-endian, every byte xor-ed with
// key table byte (file offset mod 12)):
//   header (24 bytes) | data area (member data) | table block
// The table block holds the name table (at block offset 0), the file table
// and the directory table. Everything read from an archive is untrusted: each
// accessor checks offsets and sizes against the block or the file and fails
// instead of reading out of bounds.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

namespace media::archive {

constexpr size_t HeaderSize = 24;
constexpr size_t KeySize = 12;
constexpr size_t DirRecordSize = 16;
constexpr size_t LzHeadSize = 9;
constexpr uint32_t DirectoryAttribute = 0x10;
constexpr uint32_t FileAttribute = 0x20;
constexpr uint32_t NoParent = 0xFFFFFFFF;
constexpr uint32_t StoredMark = 0xFFFFFFFF;  // storedSize of an uncompressed member
constexpr uint32_t MaxDecodedSize = 256u << 20;
constexpr uint16_t LatestVersion = 2;
// Longest member path ("/" between parts) a table may give; a longer one
// marks the table as damaged.
constexpr size_t MaxPathLength = 4096;
constexpr const char* GameKey = "r736fern";

using KeyTable = std::array<uint8_t, KeySize>;

// The key table of a key string (null = no key; more than 12 bytes: the first 12).
KeyTable MakeKeyTable(const char* key, size_t length);
// The fall-back table tried when the first one does not reveal the magic.
KeyTable FallbackKeyTable();
// Xors `size` bytes that sit at absolute archive offset `fileOffset`; the same
// call scrambles and unscrambles.
void Scramble(uint8_t* data, size_t size, uint64_t fileOffset, const KeyTable& key);

inline size_t EntrySize(uint16_t version) { return version >= 2 ? 44 : 40; }

struct Header {
  uint16_t version = LatestVersion;
  uint32_t blockSize = 0;        // size of the table block
  uint32_t dataOffset = 0;       // file offset of the data area
  uint32_t blockOffset = 0;      // file offset of the table block
  uint32_t fileTableOffset = 0;  // inside the block
  uint32_t dirTableOffset = 0;   // inside the block
};
// Reads an unscrambled header; false when the magic is not "KW" or the version is 4 or more.
bool DecodeHeader(const uint8_t* raw, Header* header);
void EncodeHeader(const Header& header, uint8_t* raw);

struct Entry {
  uint32_t nameOffset = 0;
  uint32_t attributes = 0;
  uint64_t created = 0, accessed = 0, written = 0;
  uint32_t offset = 0;  // file: data offset in the data area; directory: record offset
  uint32_t size = 0;    // decoded size
  uint32_t storedSize = StoredMark;
  bool IsDirectory() const { return (attributes & DirectoryAttribute) != 0; }
  bool IsCompressed() const { return storedSize != StoredMark; }
};

struct DirRecord {
  uint32_t self = 0;  // not read by look-ups; the packer writes the directory's entry offset
  uint32_t parent = NoParent;
  uint32_t count = 0;
  uint32_t firstEntry = 0;  // byte offset in the file table
};

// The search form of one path part: ASCII letters in upper case, Shift-JIS
// pairs unchanged, zero-padded to `units` * 4 bytes (at least one zero).
struct SearchName {
  uint16_t units = 0;
  uint16_t checkSum = 0;
  std::string padded;
};
SearchName MakeSearchName(const std::string& part);
// True for a Shift-JIS lead byte (0x81-0x9F, 0xE0-0xFC).
inline bool IsSjisLead(uint8_t c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
// True when `lead`, `trail` form one Shift-JIS character (so a trail byte of
// "\\" is not a separator).
inline bool IsSjisPair(uint8_t lead, uint8_t trail) {
  return IsSjisLead(lead) && trail >= 0x40 && trail <= 0xFC && trail != 0x7F;
}
// The parts of a path split at "/" and "\\" (outside Shift-JIS pairs). Empty
// parts are kept, so a leading separator gives an empty first part.
std::vector<std::string> SplitPath(const std::string& path);
// `text` with ASCII letters upper-cased, Shift-JIS pairs left as they are.
std::string UpperAscii(const std::string& text);

// ---- LZ coder ----
struct LzHead {
  uint32_t decodedSize = 0;
  uint32_t totalSize = 0;  // head included
  uint8_t escape = 0;
};
// False when fewer than 9 bytes are given, the total is below 9 or beyond
// `size`, or the decoded size is above MaxDecodedSize.
bool LzReadHead(const uint8_t* src, size_t size, LzHead* head);
// Decodes a whole stream (head included) into `out`, which holds exactly the
// head's decoded size. False when the stream is damaged: a code cut short, a
// distance reaching before the start, output beyond the decoded size, or
// fewer bytes than it.
bool LzDecode(const uint8_t* src, size_t size, uint8_t* out, size_t outSize);
// The same, sizing `out` from the head.
bool LzDecode(const uint8_t* src, size_t size, std::vector<uint8_t>* out);
// Compresses `size` bytes into a stream with its head (escape byte chosen for
// this input, near-optimal parse). Deterministic.
std::vector<uint8_t> LzEncode(const uint8_t* src, size_t size);

// ---- reading ----

// Where an archive's bytes come from (a file, or a memory image).
class Source {
 public:
  virtual ~Source() = default;
  virtual uint64_t Size() = 0;
  // Reads exactly `size` bytes at `offset`; false when they are not all there.
  virtual bool ReadAt(uint64_t offset, void* buffer, size_t size) = 0;
};

class MemorySource : public Source {
 public:
  MemorySource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint64_t Size() override { return size_; }
  bool ReadAt(uint64_t offset, void* buffer, size_t size) override;

 private:
  const uint8_t* data_;
  size_t size_;
};

enum class OpenResult { Ok, Truncated, BadMagic, BadTable, NoMemory };
const char* Describe(OpenResult result);

// An open archive: header, key table and table block in memory, over a Source
// the caller keeps alive. No operation throws: a refused allocation is a
// failure like any other (NoMemory, false).
class Reader {
 public:
  // Reads the header (with `key`, then with the fall-back table) and the table block.
  OpenResult Open(Source* source, const KeyTable& key);

  const Header& header() const { return header_; }
  const KeyTable& key() const { return key_; }

  // Finds a file member by its path, parts separated by "\\" or "/"; names
  // compare by search form, so ASCII case does not matter.
  bool FindMember(const std::string& path, Entry* entry) const;
  // The same with the path already split into parts (an empty first part = the root).
  bool FindMember(std::vector<std::string> parts, Entry* entry) const;
  // Calls `visit` for every file member, depth first in table order, with its
  // stored-case path ("/" between parts). False when the tables are damaged
  // (cycles, more than 256 levels, a path above MaxPathLength) or memory runs
  // out. Needs memory for the block and one path, whatever the tree.
  bool ForEachFile(const std::function<void(const std::string&, const Entry&)>& visit) const;

  // Whether a file member's data lies inside the archive (and a compressed
  // member's stored size is plausible).
  bool MemberInRange(const Entry& entry);
  // Reads and unscrambles `size` bytes of a stored member at `position`.
  bool ReadStored(const Entry& entry, uint64_t position, void* buffer, size_t size);
  // Reads, unscrambles and decodes a compressed member (or reads a stored one) whole.
  bool LoadMember(const Entry& entry, std::vector<uint8_t>* out);

  bool ReadEntry(uint64_t fileTableOffset, Entry* entry) const;
  bool ReadDir(uint32_t dirOffset, DirRecord* record) const;
  bool StoredName(uint32_t nameOffset, std::string* name) const;
  // Appends the stored name to `path`; false when the record is out of range
  // or the path would exceed MaxPathLength.
  bool AppendStoredName(uint32_t nameOffset, std::string* path) const;
  bool NameMatches(uint32_t nameOffset, const SearchName& name) const;

 private:
  bool FindIn(const DirRecord& dir, const SearchName& name, bool wantDirectory, Entry* entry) const;
  bool Walk(uint32_t dirOffset, std::string* path, int depth,
            const std::function<void(const std::string&, const Entry&)>& visit,
            std::unordered_set<uint32_t>* seen) const;

  Source* source_ = nullptr;
  Header header_;
  KeyTable key_{};
  std::vector<uint8_t> block_;
};

// ---- writing ----

// One node of the tree to pack. Files carry their member bytes as stored
// (already encoded by EncodeMember) and the sizes for their entry.
struct PackNode {
  std::string name;
  bool directory = false;
  uint32_t offset = 0;  // files: data offset in the data area
  uint32_t size = 0;
  uint32_t storedSize = StoredMark;
  std::vector<PackNode> children;  // directories; packed in this order
};
// Member bytes as they go into the data area: LZ-compressed when that is
// smaller (and the version allows it and `store` is false), else as is.
// Sets *storedSize to the compressed size or StoredMark.
std::vector<uint8_t> EncodeMember(const uint8_t* data, size_t size, uint16_t version, bool store, uint32_t* storedSize);
// Lays out the table block of `root` (its children are the archive's root
// entries). Fills the block offsets of `header`.
std::vector<uint8_t> BuildTableBlock(const PackNode& root, Header* header);

}  // namespace media::archive
