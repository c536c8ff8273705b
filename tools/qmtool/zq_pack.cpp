// qmtool zq pack: a source tree into one archive, checked whole before a byte
// is written (see zq.cpp for the rules it keeps).
#include "qmtool/zq_internal.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "media/file/archive_format.h"
#include "qmtool/tool_files.h"
#include "qmtool/zq.h"

namespace fs = std::filesystem;
namespace ar = media::archive;

namespace zq {
namespace {

struct Packer {
  FILE* out = nullptr;
  ar::KeyTable key{};
  uint16_t version = ar::LatestVersion;
  bool store = false;
  uint64_t written = 0;  // bytes in the data area so far
  std::string error;
  std::vector<fs::path> skip;  // the archive being written, when it lies inside the tree

  bool Write(const uint8_t* data, size_t size, uint64_t fileOffset) {
    if (size == 0) return true;
    std::vector<uint8_t> scrambled(data, data + size);
    ar::Scramble(scrambled.data(), scrambled.size(), fileOffset, key);
    return fwrite(scrambled.data(), 1, scrambled.size(), out) == scrambled.size();
  }

  fs::path root;  // the source folder, canonical

  // Whether `item` (a link) leads to a file inside the source folder.
  bool LinkStaysInside(const fs::path& item) const {
    std::error_code ec;
    fs::path target = fs::canonical(item, ec);
    if (ec) return false;
    auto r = root.begin(), t = target.begin();
    for (; r != root.end(); ++r, ++t)
      if (t == target.end() || *r != *t) return false;
    return true;
  }

  // Builds the node of directory `dir`; its files are listed in `sources` in
  // the order a depth-first walk of the finished tree meets them. `prefix` is
  // the member path of `dir` ("" for the root, else ending in "/").
  bool AddDirectory(const fs::path& dir, const std::string& prefix, int depth, ar::PackNode* node,
                    std::vector<fs::path>* sources) {
    std::error_code ec;
    std::vector<fs::directory_entry> items;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) items.push_back(*it);
    if (ec) {
      error = dir.string() + ": " + ec.message();
      return false;
    }
    std::sort(items.begin(), items.end(), [](const fs::directory_entry& a, const fs::directory_entry& b) {
      return a.path().filename().string() < b.path().filename().string();
    });
    std::map<std::string, fs::path> searchForms;  // upper-cased name -> the item that has it
    for (const fs::directory_entry& item : items) {
      if (std::find(skip.begin(), skip.end(), fs::weakly_canonical(item.path(), ec)) != skip.end()) continue;
      ar::PackNode child;
      child.name = item.path().filename().string();
      const bool link = item.is_symlink(ec);
      if (item.is_directory(ec) && !link) {
        child.directory = true;
      } else if (!item.is_regular_file(ec)) {
        continue;
      } else if (link && !LinkStaysInside(item.path())) {
        return Refuse(item.path(), "symbolic link to a file outside the source folder");
      }
      // Backslashes separate parts in the game's look-ups, and names compare
      // in upper case: either would leave the member unreachable.
      if (child.name.find('\\') != std::string::npos) return Refuse(item.path(), "name contains a backslash");
      auto [clash, fresh] = searchForms.emplace(ar::UpperAscii(child.name), item.path());
      if (!fresh) return Refuse(item.path(), "same name as " + clash->second.string() + " when letter case is ignored");
      const std::string member = prefix + child.name;
      if (member.size() > ar::MaxPathLength) return Refuse(item.path(), "member path longer than 4096 bytes");
      if (child.directory) {
        if (depth + 1 > MaxDepth) return Refuse(item.path(), "folders nested deeper than 256");
        if (!AddDirectory(item.path(), member + "/", depth + 1, &child, sources)) return false;
      } else {
        sources->push_back(item.path());
      }
      node->children.push_back(std::move(child));
    }
    return true;
  }

  static constexpr int MaxDepth = 256;  // the reader's limit on nested folders

  bool Refuse(const fs::path& item, const std::string& problem) {
    error = PrintableText(item.string()) + ": " + problem;
    return false;
  }

  static void CollectFiles(ar::PackNode* node, std::vector<ar::PackNode*>* files) {
    for (ar::PackNode& child : node->children) {
      if (child.directory)
        CollectFiles(&child, files);
      else
        files->push_back(&child);
    }
  }

  struct Job {
    fs::path source;
    ar::PackNode* node;
    std::vector<uint8_t> member;
    std::string error;
  };

  void Encode(Job* job) const {
    std::ifstream in(job->source, std::ios::binary);
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) {
      job->error = job->source.string() + ": cannot read";
      return;
    }
    if (data.size() > ar::MaxDecodedSize) {
      job->error = job->source.string() + ": larger than 256 MiB";
      return;
    }
    job->node->size = static_cast<uint32_t>(data.size());
    job->member = ar::EncodeMember(data.data(), data.size(), version, store, &job->node->storedSize);
  }

  // Encodes the files on a few threads, a batch at a time, and writes the
  // members in tree order.
  bool WriteFiles(const std::vector<fs::path>& sources, const std::vector<ar::PackNode*>& nodes) {
    const size_t threads = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
    constexpr uint64_t BatchBytes = 64u << 20;
    size_t next = 0;
    while (next < sources.size()) {
      std::vector<Job> batch;
      uint64_t bytes = 0;
      while (next < sources.size() && (batch.empty() || (bytes < BatchBytes && batch.size() < 1024))) {
        std::error_code ec;
        bytes += fs::file_size(sources[next], ec);
        batch.push_back({sources[next], nodes[next], {}, {}});
        ++next;
      }
      std::atomic<size_t> take{0};
      auto work = [&] {
        for (size_t i; (i = take.fetch_add(1)) < batch.size();) Encode(&batch[i]);
      };
      std::vector<std::thread> pool;
      for (size_t t = 1; t < std::min(threads, batch.size()); ++t) pool.emplace_back(work);
      work();
      for (std::thread& t : pool) t.join();
      for (Job& job : batch) {
        if (!job.error.empty()) {
          error = job.error;
          return false;
        }
        if (written + job.member.size() > 0xFFFFFFFFull - ar::HeaderSize) {
          error = "the data exceeds 4 GiB";
          return false;
        }
        job.node->offset = static_cast<uint32_t>(written);
        if (!Write(job.member.data(), job.member.size(), ar::HeaderSize + written)) {
          error = "write failed";
          return false;
        }
        written += job.member.size();
      }
    }
    return true;
  }
};

}  // namespace

int Pack(const Options& o) {
  if (o.args.size() != 2) return Usage();
  const std::string& src = o.args[0];
  const std::string& outPath = o.args[1];
  std::error_code ec;
  if (!fs::is_directory(src, ec)) return Fail(outPath, "source folder " + src + " does not exist");
  if (o.version != 1 && o.version != 2) return Usage();

  Packer p;
  p.key = KeyOf(o);
  p.version = static_cast<uint16_t>(o.version);
  p.store = o.store;
  p.skip = {fs::weakly_canonical(outPath, ec)};
  p.root = fs::canonical(src, ec);
  // The whole tree is checked before anything is written.
  ar::PackNode root;
  root.directory = true;
  std::vector<fs::path> sources;
  std::vector<ar::PackNode*> nodes;
  if (!p.AddDirectory(src, "", 0, &root, &sources)) return Fail(outPath, p.error);
  Packer::CollectFiles(&root, &nodes);
  std::string why;
  const bool written = WriteWholeFile(
      outPath,
      [&](FILE* out) {
        p.out = out;
        uint8_t raw[ar::HeaderSize] = {};
        bool ok = fwrite(raw, 1, sizeof raw, p.out) == sizeof raw;
        ok = ok && p.WriteFiles(sources, nodes);
        if (!ok) return false;
        ar::Header header;
        header.version = p.version;
        header.dataOffset = ar::HeaderSize;
        header.blockOffset = static_cast<uint32_t>(ar::HeaderSize + p.written);
        std::vector<uint8_t> block = ar::BuildTableBlock(root, &header);
        if (static_cast<uint64_t>(header.blockOffset) + block.size() > 0xFFFFFFFFull) {
          p.error = "the archive exceeds 4 GiB";
          return false;
        }
        ok = p.Write(block.data(), block.size(), header.blockOffset);
        ar::EncodeHeader(header, raw);
        return ok && fseek(p.out, 0, SEEK_SET) == 0 && p.Write(raw, sizeof raw, 0);
      },
      &why);
  p.out = nullptr;
  if (!written) return Fail(outPath, !p.error.empty() ? p.error : why);
  return 0;
}

}  // namespace zq
