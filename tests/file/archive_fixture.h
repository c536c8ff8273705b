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

}  // namespace qmtest
