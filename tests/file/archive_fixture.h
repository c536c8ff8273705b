// Small archives built in memory for the data-file tests.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "media/file/archive_format.h"

namespace qmtest {

using Bytes = std::vector<uint8_t>;

struct ArchiveSpec {
  std::vector<std::pair<std::string, Bytes>> files;  // "/"-separated paths
  uint16_t version = 2;
  bool store = false;
  const char* key = media::archive::GameKey;  // null: the no-key table
  bool fallbackKey = false;                   // scramble with the all-0xFF table instead
};

// The archive's bytes, laid out as the packer does (header, data, table block).
inline Bytes BuildArchive(const ArchiveSpec& spec) {
  namespace ar = media::archive;
  ar::PackNode root;
  root.directory = true;
  Bytes data;
  for (const auto& [path, bytes] : spec.files) {
    ar::PackNode* node = &root;
    size_t start = 0;
    for (;;) {
      size_t slash = path.find('/', start);
      std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
      ar::PackNode* child = nullptr;
      for (ar::PackNode& c : node->children)
        if (c.name == part) child = &c;
      if (!child) {
        node->children.push_back(ar::PackNode{});
        child = &node->children.back();
        child->name = part;
        child->directory = slash != std::string::npos;
      }
      node = child;
      if (slash == std::string::npos) break;
      start = slash + 1;
    }
    Bytes member = ar::EncodeMember(bytes.data(), bytes.size(), spec.version, spec.store, &node->storedSize);
    node->offset = static_cast<uint32_t>(data.size());
    node->size = static_cast<uint32_t>(bytes.size());
    data.insert(data.end(), member.begin(), member.end());
  }
  ar::Header header;
  header.version = spec.version;
  header.dataOffset = ar::HeaderSize;
  header.blockOffset = static_cast<uint32_t>(ar::HeaderSize + data.size());
  Bytes block = ar::BuildTableBlock(root, &header);
  Bytes file(ar::HeaderSize);
  ar::EncodeHeader(header, file.data());
  file.insert(file.end(), data.begin(), data.end());
  file.insert(file.end(), block.begin(), block.end());
  ar::KeyTable key = spec.fallbackKey ? ar::FallbackKeyTable()
                                      : ar::MakeKeyTable(spec.key, spec.key ? std::string(spec.key).size() : 0);
  ar::Scramble(file.data(), file.size(), 0, key);
  return file;
}

inline Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// An LZ stream of `size` zero bytes written by hand: one literal, then the
// longest matches (8195 bytes for 4 stream bytes), so 255 MiB take 130 KB.
inline Bytes ZeroRunStream(uint32_t size) {
  const uint8_t escape = 0xF0;
  Bytes s(9, 0);
  auto code = [&](uint32_t length) {
    uint32_t extra = length - 4;
    uint32_t c = ((extra & 31) << 3) | (extra >= 32 ? 4 : 0);
    s.push_back(escape);
    s.push_back(static_cast<uint8_t>(c < escape ? c : c + 1));
    if (extra >= 32) s.push_back(static_cast<uint8_t>(extra >> 5));
    s.push_back(0);  // distance 1
  };
  uint32_t left = size;
  if (left > 0) {
    s.push_back(0);
    --left;
  }
  while (left >= 4) {
    uint32_t length = left < 8195 ? left : 8195;
    if (left - length > 0 && left - length < 4) length -= 4;  // leave a whole match for the rest
    code(length);
    left -= length;
  }
  for (; left > 0; --left) s.push_back(0);
  uint32_t total = static_cast<uint32_t>(s.size());
  for (int i = 0; i < 4; ++i) {
    s[i] = static_cast<uint8_t>(size >> (8 * i));
    s[4 + i] = static_cast<uint8_t>(total >> (8 * i));
  }
  s[8] = escape;
  return s;
}

// An archive (game key) whose one member `name`, in the root, is the given
// LZ stream of `decodedSize` bytes.
inline Bytes BuildLzMemberArchive(const std::string& name, const Bytes& stream, uint32_t decodedSize) {
  namespace ar = media::archive;
  ar::PackNode root;
  root.directory = true;
  ar::PackNode file;
  file.name = name;
  file.size = decodedSize;
  file.storedSize = static_cast<uint32_t>(stream.size());
  root.children.push_back(file);
  ar::Header header;
  header.dataOffset = ar::HeaderSize;
  header.blockOffset = static_cast<uint32_t>(ar::HeaderSize + stream.size());
  Bytes block = ar::BuildTableBlock(root, &header);
  Bytes out(ar::HeaderSize);
  ar::EncodeHeader(header, out.data());
  out.insert(out.end(), stream.begin(), stream.end());
  out.insert(out.end(), block.begin(), block.end());
  ar::Scramble(out.data(), out.size(), 0, ar::MakeKeyTable(ar::GameKey, 8));
  return out;
}

}  // namespace qmtest
