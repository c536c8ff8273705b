// qmtool zq: the archive tool the data set is packed with.
//
//   qmtool zq pack SRC_DIR OUT [--key KEY] [--store] [--version 1|2]
//   qmtool zq list ARCHIVE [--key KEY]
//   qmtool zq extract ARCHIVE DEST [--key KEY]
//   qmtool zq cat ARCHIVE MEMBER [--key KEY]
//
// Packing is deterministic: members are sorted by name and carry fixed file
// times, so the same tree always gives the same bytes. Failures print one
// line naming the archive and the problem and exit with status 1.
#include "qmtool/zq.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "media/file/archive_format.h"

namespace fs = std::filesystem;
namespace ar = media::archive;

namespace {

struct Options {
  std::vector<std::string> args;
  std::string key = ar::GameKey;
  bool store = false;
  int version = ar::LatestVersion;
};

int Usage() {
  fprintf(stderr,
          "usage: qmtool zq pack SRC_DIR OUT [--key KEY] [--store] [--version 1|2]\n"
          "       qmtool zq list ARCHIVE [--key KEY]\n"
          "       qmtool zq extract ARCHIVE DEST [--key KEY]\n"
          "       qmtool zq cat ARCHIVE MEMBER [--key KEY]\n");
  return 2;
}

int Fail(const std::string& archive, const std::string& problem) {
  fprintf(stderr, "qmtool zq: %s: %s\n", archive.c_str(), problem.c_str());
  return 1;
}

ar::KeyTable KeyOf(const Options& o) { return ar::MakeKeyTable(o.key.data(), std::min(o.key.size(), ar::KeySize)); }

// An archive file read with stdio.
class FileSource : public ar::Source {
 public:
  ~FileSource() override {
    if (file_) fclose(file_);
  }
  bool Open(const std::string& path) {
    file_ = fopen(path.c_str(), "rb");
    if (!file_ || fseeko(file_, 0, SEEK_END) != 0) return false;
    off_t end = ftello(file_);
    if (end < 0) return false;
    size_ = static_cast<uint64_t>(end);
    return true;
  }
  uint64_t Size() override { return size_; }
  bool ReadAt(uint64_t offset, void* buffer, size_t size) override {
    if (offset > size_ || size > size_ - offset) return false;
    if (fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
    return fread(buffer, 1, size, file_) == size;
  }

 private:
  FILE* file_ = nullptr;
  uint64_t size_ = 0;
};

// Opens ARCHIVE for reading; prints the failure and returns false.
bool OpenArchive(const std::string& path, const Options& o, FileSource* source, ar::Reader* reader) {
  if (!source->Open(path)) {
    Fail(path, std::string("cannot open: ") + strerror(errno));
    return false;
  }
  ar::OpenResult result = reader->Open(source, KeyOf(o));
  if (result != ar::OpenResult::Ok) {
    Fail(path, ar::Describe(result));
    return false;
  }
  return true;
}

// ---- pack ----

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

  // Builds the node of directory `dir`; its files are listed in `sources` in
  // the order a depth-first walk of the finished tree meets them.
  bool AddDirectory(const fs::path& dir, ar::PackNode* node, std::vector<fs::path>* sources) {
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
    for (const fs::directory_entry& item : items) {
      if (std::find(skip.begin(), skip.end(), fs::weakly_canonical(item.path(), ec)) != skip.end()) continue;
      ar::PackNode child;
      child.name = item.path().filename().string();
      if (item.is_directory(ec) && !item.is_symlink(ec)) {
        child.directory = true;
        if (!AddDirectory(item.path(), &child, sources)) return false;
      } else if (item.is_regular_file(ec)) {
        sources->push_back(item.path());
      } else {
        continue;
      }
      node->children.push_back(std::move(child));
    }
    return true;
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

int Pack(const Options& o) {
  if (o.args.size() != 2) return Usage();
  const std::string& src = o.args[0];
  const std::string& outPath = o.args[1];
  std::error_code ec;
  if (!fs::is_directory(src, ec)) return Fail(outPath, "source folder " + src + " does not exist");
  if (o.version != 1 && o.version != 2) return Usage();

  std::string temp = outPath + ".part";
  Packer p;
  p.out = fopen(temp.c_str(), "wb");
  if (!p.out) return Fail(outPath, std::string("cannot create: ") + strerror(errno));
  p.key = KeyOf(o);
  p.version = static_cast<uint16_t>(o.version);
  p.store = o.store;
  p.skip = {fs::weakly_canonical(temp, ec), fs::weakly_canonical(outPath, ec)};
  uint8_t raw[ar::HeaderSize] = {};
  bool ok = fwrite(raw, 1, sizeof raw, p.out) == sizeof raw;
  ar::PackNode root;
  root.directory = true;
  std::vector<fs::path> sources;
  std::vector<ar::PackNode*> nodes;
  ok = ok && p.AddDirectory(src, &root, &sources);
  if (ok) Packer::CollectFiles(&root, &nodes);
  ok = ok && p.WriteFiles(sources, nodes);
  if (ok) {
    ar::Header header;
    header.version = p.version;
    header.dataOffset = ar::HeaderSize;
    header.blockOffset = static_cast<uint32_t>(ar::HeaderSize + p.written);
    std::vector<uint8_t> block = ar::BuildTableBlock(root, &header);
    if (static_cast<uint64_t>(header.blockOffset) + block.size() > 0xFFFFFFFFull) {
      ok = false;
      p.error = "the archive exceeds 4 GiB";
    } else {
      ok = p.Write(block.data(), block.size(), header.blockOffset);
      ar::EncodeHeader(header, raw);
      ok = ok && fseek(p.out, 0, SEEK_SET) == 0 && p.Write(raw, sizeof raw, 0);
    }
    if (!ok && p.error.empty()) p.error = "write failed";
  }
  ok = (fclose(p.out) == 0) && ok;
  if (ok) {
    fs::rename(temp, outPath, ec);
    if (ec) p.error = ec.message();
    ok = !ec;
  }
  if (!ok) {
    fs::remove(temp, ec);
    return Fail(outPath, p.error.empty() ? "write failed" : p.error);
  }
  return 0;
}

// ---- reading commands ----

int List(const Options& o) {
  if (o.args.size() != 1) return Usage();
  FileSource source;
  ar::Reader reader;
  if (!OpenArchive(o.args[0], o, &source, &reader)) return 1;
  std::string lines;
  bool ok = reader.ForEachFile([&lines](const std::string& path, const ar::Entry& e) {
    lines += path + " " + std::to_string(e.size) + "\n";
  });
  if (!ok) return Fail(o.args[0], "damaged table");
  fputs(lines.c_str(), stdout);
  return 0;
}

// A stored name that could step outside the destination.
bool UnsafePath(const std::string& path) {
  size_t start = 0;
  for (;;) {
    size_t end = path.find('/', start);
    std::string part = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (part.empty() || part == "." || part == ".." || part.find('\\') != std::string::npos) return true;
    if (end == std::string::npos) return false;
    start = end + 1;
  }
}

int Extract(const Options& o) {
  if (o.args.size() != 2) return Usage();
  const std::string& archive = o.args[0];
  FileSource source;
  ar::Reader reader;
  if (!OpenArchive(archive, o, &source, &reader)) return 1;
  std::vector<std::pair<std::string, ar::Entry>> members;
  if (!reader.ForEachFile([&members](const std::string& path, const ar::Entry& e) { members.push_back({path, e}); }))
    return Fail(archive, "damaged table");
  for (const auto& m : members)
    if (UnsafePath(m.first)) return Fail(archive, "damaged table (member name " + m.first + ")");
  fs::path dest(o.args[1]);
  std::error_code ec;
  fs::create_directories(dest, ec);
  for (const auto& [path, entry] : members) {
    std::vector<uint8_t> data;
    if (!reader.LoadMember(entry, &data)) return Fail(archive, "damaged member " + path);
    fs::path target = dest / path;
    fs::create_directories(target.parent_path(), ec);
    FILE* f = fopen(target.string().c_str(), "wb");
    bool ok = f && (data.empty() || fwrite(data.data(), 1, data.size(), f) == data.size());
    if (f) ok = fclose(f) == 0 && ok;
    if (!ok) return Fail(archive, "cannot write " + target.string());
  }
  return 0;
}

int Cat(const Options& o) {
  if (o.args.size() != 2) return Usage();
  const std::string& archive = o.args[0];
  FileSource source;
  ar::Reader reader;
  if (!OpenArchive(archive, o, &source, &reader)) return 1;
  ar::Entry entry;
  if (!reader.FindMember(o.args[1], &entry)) return Fail(archive, "no member " + o.args[1]);
  std::vector<uint8_t> data;
  if (!reader.LoadMember(entry, &data)) return Fail(archive, "damaged member " + o.args[1]);
  if (!data.empty() && fwrite(data.data(), 1, data.size(), stdout) != data.size()) return Fail(archive, "write failed");
  return 0;
}

}  // namespace

int ZqMain(int argc, char** argv) {
  if (argc < 2) return Usage();
  std::string command = argv[1];
  Options o;
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--key" && i + 1 < argc) {
      o.key = argv[++i];
      if (o.key.empty()) return Usage();
    } else if (a == "--store") {
      o.store = true;
    } else if (a == "--version" && i + 1 < argc) {
      std::string v = argv[++i];
      if (v != "1" && v != "2") return Usage();
      o.version = v[0] - '0';
    } else if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
      return Usage();
    } else {
      o.args.push_back(a);
    }
  }
  if (command == "pack") return Pack(o);
  if (command == "list") return List(o);
  if (command == "extract") return Extract(o);
  if (command == "cat") return Cat(o);
  return Usage();
}
