// Archive format: key tables, scrambling, the LZ coder and the reader's
// handling of damaged tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "file/archive_fixture.h"
#include "media/file/archive_format.h"
#include "media/file/file.h"
#include "media/file/file_internal.h"

namespace ar = media::archive;
using qmtest::Bytes;

namespace {

// Expected tables worked out by hand from the per-byte rules (not, nibble
// swap, xor, rotate right) on the key repeated or cut to 12 bytes.
TEST(KeyTable, SetArchiveKeyGivesHandComputedTables) {
  struct Case {
    const char* name;
    const char* key;
    ar::KeyTable expected;
  } cases[] = {
      {"no key", nullptr, {0xFF, 0x00, 0x8A, 0xFF, 0xFF, 0xAC, 0xFF, 0xFF, 0x00, 0x7F, 0xD6, 0xCC}},
      {"13 bytes keep 12", "ABCDEFGHIJKLM", {0xBE, 0x24, 0xC9, 0xBB, 0xBA, 0xEA, 0xB8, 0xF6, 0x4A, 0x35, 0x62, 0x80}},
      {"5 bytes repeat", "q1z9!", {0x8E, 0x13, 0xF0, 0x6C, 0xDE, 0xDD, 0xCE, 0xB0, 0xC9, 0x5E, 0xC1, 0xFD}},
      {"empty is no key", "", {0xFF, 0x00, 0x8A, 0xFF, 0xFF, 0xAC, 0xFF, 0xFF, 0x00, 0x7F, 0xD6, 0xCC}},
  };
  for (const Case& c : cases) {
    SetArchiveKey("something else");  // a null or empty key must clear an earlier one
    SetArchiveKey(c.key);
    EXPECT_EQ(media::CurrentArchiveKeyTable(), c.expected) << c.name;
  }
  SetArchiveKey(nullptr);
}

TEST(KeyTable, ScrambleUsesTheAbsoluteOffset) {
  ar::KeyTable key = ar::MakeKeyTable("r736fern", 8);
  Bytes data(40, 0);
  ar::Scramble(data.data(), data.size(), 5, key);
  for (size_t i = 0; i < data.size(); ++i) EXPECT_EQ(data[i], key[(i + 5) % 12]) << i;
  ar::Scramble(data.data() + 7, 20, 12, key);  // a piece at offset 12 gets the same bytes as offset 12 above
  for (size_t i = 7; i < 27; ++i) EXPECT_EQ(data[i], key[(i + 5) % 12] ^ key[(i - 7) % 12]) << i;
}

// ---- LZ ----

Bytes Stream(uint32_t decoded, uint8_t escape, const Bytes& codes) {
  uint32_t total = static_cast<uint32_t>(9 + codes.size());
  Bytes s(total);
  memcpy(s.data(), &decoded, 4);
  memcpy(s.data() + 4, &total, 4);
  s[8] = escape;
  for (size_t i = 0; i < codes.size(); ++i) s[9 + i] = codes[i];
  return s;
}

TEST(Lz, DecodesHandWrittenStreams) {
  const uint8_t E = 0xF0;
  struct Case {
    const char* name;
    uint8_t escape;
    Bytes codes;
    std::string expected;
  } cases[] = {
      {"literals", E, {'a', 'b', 'c'}, "abc"},
      {"escaped escape",
       E,
       {'a', E, E, 'b'},
       "a\xF0"
       "b"},
      // code 0: length 4, one distance byte; distance 1 repeats one byte
      {"distance 1 overlaps", E, {'x', E, 0x00, 0x00}, "xxxxx"},
      // code (3 << 3) | 0 = 24: length 7, distance 2 repeats two bytes
      {"distance 2 overlaps", E, {'a', 'b', E, 24, 0x01}, "ababababa"},
      // a code above the escape is one less: escape 0x10, raw 0x19 = code 0x18
      {"code above escape", 0x10, {'a', 'b', 0x10, 0x19, 0x01}, "ababababa"},
      // bit 2: one more length byte times 32: (0 + 1*32 + 4) = 36 bytes of 'z'
      {"extended length", E, {'z', E, 0x04, 0x01, 0x00}, std::string(37, 'z')},
      // two distance bytes: distance 0x0101 + 1 = 258 back
      {"two-byte distance", E, {}, ""},
  };
  for (Case& c : cases) {
    if (std::string(c.name) == "two-byte distance") {
      for (int i = 0; i < 258; ++i) {
        c.codes.push_back(static_cast<uint8_t>('A' + i % 26));
        c.expected += static_cast<char>('A' + i % 26);
      }
      Bytes m = {E, 0x01, 0x01, 0x01};
      c.codes.insert(c.codes.end(), m.begin(), m.end());
      c.expected += c.expected.substr(0, 4);
    }
    Bytes stream = Stream(static_cast<uint32_t>(c.expected.size()), c.escape, c.codes);
    Bytes out;
    ASSERT_TRUE(ar::LzDecode(stream.data(), stream.size(), &out)) << c.name;
    EXPECT_EQ(std::string(out.begin(), out.end()), c.expected) << c.name;
  }
}

TEST(Lz, RefusesDamagedStreams) {
  const uint8_t E = 0xF0;
  struct Case {
    const char* name;
    Bytes stream;
  } cases[] = {
      {"short head", Bytes(8, 0)},
      {"total beyond data",
       [] {
         Bytes s = Stream(1, E, {'a'});
         s[4] = 50;
         return s;
       }()},
      {"total below head",
       [] {
         Bytes s = Stream(1, E, {'a'});
         s[4] = 3;
         return s;
       }()},
      {"cut after escape", Stream(2, E, {'a', E})},
      {"cut in distance", Stream(6, E, {'a', 'b', E, 0x01, 0x00})},
      {"cut in length byte", Stream(40, E, {'a', E, 0x04})},
      {"distance before start", Stream(6, E, {'a', E, 0x00, 0x01})},
      {"four-byte distance code", Stream(6, E, {'a', E, 0x03, 0, 0, 0, 0})},
      {"output beyond size", Stream(3, E, {'a', E, 0x00, 0x00})},
      {"output short of size", Stream(10, E, {'a', 'b'})},
      {"literal beyond size", Stream(1, E, {'a', 'b'})},
      {"decoded above 256 MiB", Stream((256u << 20) + 1, E, Bytes(200000, 'a'))},
      {"decoded beyond any expansion", Stream(1u << 20, E, {'a', E, 0x04, 0xFF, 0x00})},
  };
  for (const Case& c : cases) {
    Bytes out;
    EXPECT_FALSE(ar::LzDecode(c.stream.data(), c.stream.size(), &out)) << c.name;
  }
}

Bytes Pattern(size_t n, uint32_t seed, int kind) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) {
    switch (kind) {
      case 0:
        b[i] = static_cast<uint8_t>(rng());
        break;  // incompressible
      case 1:
        b[i] = static_cast<uint8_t>(i);
        break;  // every byte value, period 256
      case 2:
        b[i] = static_cast<uint8_t>(rng() % 4 == 0 ? rng() : 'a' + i % 3);
        break;  // short repeats
      default:
        b[i] = i < n / 2 ? static_cast<uint8_t>(rng()) : b[i - n / 2];
        break;  // a far repeat
    }
  }
  return b;
}

TEST(Lz, RoundTrips) {
  struct Case {
    const char* name;
    Bytes input;
  } cases[] = {
      {"empty", {}},
      {"one byte", {0x42}},
      {"under a match", {1, 2, 3}},
      {"every byte value", Pattern(256 * 40, 1, 1)},
      {"one value run past the longest match", Bytes(20000, 0x00)},
      {"escape-heavy run", Bytes(3000, 0xFF)},
      {"random", Pattern(5000, 2, 0)},
      {"short repeats", Pattern(50000, 3, 2)},
      {"three-byte distance", Pattern(300000, 4, 3)},
  };
  for (const Case& c : cases) {
    Bytes packed = ar::LzEncode(c.input.data(), c.input.size());
    ar::LzHead head;
    ASSERT_TRUE(ar::LzReadHead(packed.data(), packed.size(), &head)) << c.name;
    EXPECT_EQ(head.decodedSize, c.input.size()) << c.name;
    EXPECT_EQ(head.totalSize, packed.size()) << c.name;
    Bytes out;
    ASSERT_TRUE(ar::LzDecode(packed.data(), packed.size(), &out)) << c.name;
    EXPECT_EQ(out, c.input) << c.name;
  }
  // Compressible input must actually shrink (a far repeat needs the long window).
  Bytes far = Pattern(300000, 4, 3);
  EXPECT_LT(ar::LzEncode(far.data(), far.size()).size(), far.size() * 6 / 10);
  Bytes run(20000, 0);
  EXPECT_LT(ar::LzEncode(run.data(), run.size()).size(), 40u);
}

// Long stretches without matches (noise, loud sampled sound) are searched
// sparsely; what follows them, or repeats them at any alignment, must still
// be found.
TEST(Lz, FindsMatchesAfterAndInsideNoise) {
  struct Case {
    const char* name;
    size_t repeatFrom;  // a 20000-byte stretch of the noise copied to offset 150000...
    size_t textAt;      // ...or, when nonzero, 20000 bytes of text written here instead
  } cases[] = {
      {"repeat at an even offset", 50000, 0}, {"repeat at offset +1", 50001, 0}, {"repeat at offset +3", 50003, 0},
      {"repeat at offset +5", 50005, 0},      {"repeat at offset +7", 50007, 0}, {"text after noise", 0, 150000},
  };
  for (const Case& c : cases) {
    Bytes input = Pattern(200000, 6, 0);
    size_t saving = 19000;
    if (c.textAt) {
      Bytes text = Pattern(20000, 7, 2);
      std::copy(text.begin(), text.end(), input.begin() + static_cast<long>(c.textAt));
      // Nearly what the stretch saves on its own.
      saving = (text.size() - ar::LzEncode(text.data(), text.size()).size()) * 9 / 10;
    } else {
      std::copy_n(input.begin() + static_cast<long>(c.repeatFrom), 20000, input.begin() + 150000);
    }
    Bytes packed = ar::LzEncode(input.data(), input.size());
    Bytes out;
    ASSERT_TRUE(ar::LzDecode(packed.data(), packed.size(), &out)) << c.name;
    EXPECT_EQ(out, input) << c.name;
    // Noise costs a little over its size (escaped escape bytes), so the
    // saving must come from the stretch.
    EXPECT_LT(packed.size(), input.size() - saving) << c.name;
  }
}

TEST(Lz, EncodingIsDeterministic) {
  Bytes input = Pattern(70000, 5, 2);
  EXPECT_EQ(ar::LzEncode(input.data(), input.size()), ar::LzEncode(input.data(), input.size()));
}

// ---- reading damaged archives from memory ----

struct Patch {
  size_t offset;  // into the unscrambled archive
  uint32_t value;
};

Bytes Damaged(const Bytes& plainArchive, const std::vector<Patch>& patches, size_t truncateTo = SIZE_MAX) {
  Bytes b = plainArchive;
  for (const Patch& p : patches) memcpy(b.data() + p.offset, &p.value, 4);
  if (truncateTo < b.size()) b.resize(truncateTo);
  return b;
}

TEST(Reader, RejectsOrContainsDamage) {
  qmtest::ArchiveSpec spec;
  spec.key = nullptr;
  spec.files = {{"res/a.txt", qmtest::ToBytes(std::string(3000, 'a'))}, {"res/b.bin", Pattern(500, 6, 0)}};
  Bytes archive = qmtest::BuildArchive(spec);
  ar::KeyTable key = ar::MakeKeyTable(nullptr, 0);
  Bytes plain = archive;
  ar::Scramble(plain.data(), plain.size(), 0, key);
  ar::Header h;
  ASSERT_TRUE(ar::DecodeHeader(plain.data(), &h));
  // The root's first entry: res/ (a directory); its record's first entry is a.txt.
  size_t rootRecord = h.blockOffset + h.dirTableOffset;
  size_t firstEntry = h.blockOffset + h.fileTableOffset;

  struct Case {
    const char* name;
    Bytes plainBytes;
    ar::OpenResult open;
    bool findA, loadA;
  } cases[] = {
      {"intact", plain, ar::OpenResult::Ok, true, true},
      {"truncated header", Damaged(plain, {}, 10), ar::OpenResult::Truncated, false, false},
      {"wrong magic", Damaged(plain, {{0, 0x00035A4B}}), ar::OpenResult::BadMagic, false, false},
      {"version 4", Damaged(plain, {{0, 0x0004574B}}), ar::OpenResult::BadMagic, false, false},
      {"table beyond file", Damaged(plain, {{12, h.blockOffset + 100}}), ar::OpenResult::BadTable, false, false},
      {"block size beyond file", Damaged(plain, {{4, 0xFFFFFF00}}), ar::OpenResult::BadTable, false, false},
      {"directory table past block", Damaged(plain, {{20, h.blockSize}}), ar::OpenResult::BadTable, false, false},
      {"cut inside table", Damaged(plain, {}, plain.size() - 4), ar::OpenResult::BadTable, false, false},
      {"root count huge", Damaged(plain, {{rootRecord + 8, 0x7FFFFFFF}}), ar::OpenResult::Ok, true, true},
      {"root first entry out of range", Damaged(plain, {{rootRecord + 12, 0xFFFFFFF0}}), ar::OpenResult::Ok, false,
       false},
      {"name offset out of range", Damaged(plain, {{firstEntry, 0xFFFFFFF0}}), ar::OpenResult::Ok, false, false},
      {"directory record out of range", Damaged(plain, {{firstEntry + 32, 0x7FFFFFF0}}), ar::OpenResult::Ok, false,
       false},
  };
  for (const Case& c : cases) {
    Bytes bytes = c.plainBytes;
    ar::Scramble(bytes.data(), bytes.size(), 0, key);
    ar::MemorySource source(bytes.data(), bytes.size());
    ar::Reader reader;
    EXPECT_EQ(reader.Open(&source, key), c.open) << c.name;
    ar::Entry e;
    bool found = reader.FindMember("RES\\A.TXT", &e);
    EXPECT_EQ(found, c.findA) << c.name;
    Bytes out;
    EXPECT_EQ(found && reader.LoadMember(e, &out), c.loadA) << c.name;
    reader.ForEachFile([](const std::string&, const ar::Entry&) {});  // must end, whatever it finds
  }
}

// A chain of `depth` folders that all share one name record of `nameLength`
// bytes, with one file (the same name) at the bottom; no key.
Bytes FolderChain(size_t nameLength, uint32_t depth) {
  const size_t units = (nameLength + 4) / 4;
  Bytes block;
  auto put32 = [&block](uint32_t v) {
    for (int i = 0; i < 4; ++i) block.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  std::string name(nameLength, 'A');
  ar::SearchName search = ar::MakeSearchName(name);
  put32(static_cast<uint32_t>(units) | (uint32_t(search.checkSum) << 16));
  block.insert(block.end(), search.padded.begin(), search.padded.end());
  block.insert(block.end(), search.padded.begin(), search.padded.end());  // stored form: the same upper case
  ar::Header h;
  h.fileTableOffset = static_cast<uint32_t>(block.size());
  for (uint32_t level = 0; level <= depth; ++level) {
    put32(0);  // the shared name
    put32(level < depth ? ar::DirectoryAttribute : ar::FileAttribute);
    for (int i = 0; i < 6; ++i) put32(0);  // times
    put32(level < depth ? (level + 1) * uint32_t(ar::DirRecordSize) : 0);
    put32(level < depth ? 0 : 1);
    put32(ar::StoredMark);
  }
  h.dirTableOffset = static_cast<uint32_t>(block.size());
  for (uint32_t level = 0; level <= depth; ++level) {
    put32(0);
    put32(level == 0 ? ar::NoParent : (level - 1) * uint32_t(ar::DirRecordSize));
    put32(1);
    put32(level * 44);
  }
  h.blockSize = static_cast<uint32_t>(block.size());
  h.dataOffset = ar::HeaderSize;
  h.blockOffset = ar::HeaderSize + 1;
  Bytes file(ar::HeaderSize + 1, 0);
  ar::EncodeHeader(h, file.data());
  file.insert(file.end(), block.begin(), block.end());
  ar::Scramble(file.data(), file.size(), 0, ar::MakeKeyTable(nullptr, 0));
  return file;
}

// The walk holds one path whatever the depth, and a path above 4096 bytes
// marks the table as damaged (a deep chain of one long shared name once
// needed gigabytes).
TEST(Reader, MemberPathsAreBounded) {
  struct Case {
    const char* name;
    size_t nameLength;
    uint32_t depth;
    bool ok;
  } cases[] = {
      {"shallow, short names", 30, 3, true},
      {"deep, path just under the limit", 30, 131, true},  // 132 parts of 31 bytes, less the last slash: 4091
      {"deep, path just over the limit", 31, 128, false},  // 129 parts of 32 bytes: 4127
      {"one name over the limit", 5000, 0, false},
      {"long shared name, 128 levels", 60000, 128, false},
      {"long shared name, 256 levels", 60000, 256, false},
      {"deeper than 256 levels", 1, 300, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes archive = FolderChain(c.nameLength, c.depth);
    ar::MemorySource source(archive.data(), archive.size());
    ar::Reader reader;
    ASSERT_EQ(reader.Open(&source, ar::MakeKeyTable(nullptr, 0)), ar::OpenResult::Ok);
    size_t files = 0, longest = 0;
    bool ok = reader.ForEachFile([&](const std::string& path, const ar::Entry&) {
      ++files;
      longest = std::max(longest, path.size());
    });
    EXPECT_EQ(ok, c.ok);
    if (c.ok) {
      EXPECT_EQ(files, 1u);
      EXPECT_EQ(longest, (c.depth + 1) * (c.nameLength + 1) - 1);
    }
  }
}

TEST(Reader, MemberDataOutOfRangeFailsOnlyThatMember) {
  qmtest::ArchiveSpec spec;
  spec.files = {{"a.txt", qmtest::ToBytes(std::string(3000, 'a'))}, {"b.txt", qmtest::ToBytes("plain b")}};
  Bytes archive = qmtest::BuildArchive(spec);
  ar::MemorySource source(archive.data(), archive.size());
  ar::Reader reader;
  ASSERT_EQ(reader.Open(&source, ar::MakeKeyTable(ar::GameKey, 8)), ar::OpenResult::Ok);
  ar::Entry a, b;
  ASSERT_TRUE(reader.FindMember("A.TXT", &a));
  ASSERT_TRUE(reader.FindMember("b.txt", &b));
  ASSERT_TRUE(a.IsCompressed());
  ASSERT_FALSE(b.IsCompressed());
  struct Case {
    const char* name;
    ar::Entry entry;
  } cases[] = {
      {"stored past end",
       [&] {
         ar::Entry e = b;
         e.size = 1u << 30;
         return e;
       }()},
      {"stored offset past end",
       [&] {
         ar::Entry e = b;
         e.offset = 0xFFFFFFF0;
         return e;
       }()},
      {"compressed size past end",
       [&] {
         ar::Entry e = a;
         e.storedSize = 1u << 30;
         return e;
       }()},
      {"compressed size below head",
       [&] {
         ar::Entry e = a;
         e.storedSize = 4;
         return e;
       }()},
      {"decoded size disagrees",
       [&] {
         ar::Entry e = a;
         e.size += 1;
         return e;
       }()},
      {"decoded above 256 MiB",
       [&] {
         ar::Entry e = a;
         e.size = (256u << 20) + 1;
         return e;
       }()},
  };
  for (const Case& c : cases) {
    Bytes out;
    EXPECT_FALSE(reader.LoadMember(c.entry, &out)) << c.name;
  }
  Bytes out;
  EXPECT_TRUE(reader.LoadMember(b, &out));
  EXPECT_EQ(std::string(out.begin(), out.end()), "plain b");
}

}  // namespace
