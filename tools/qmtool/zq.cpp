// qmtool zq: the archive tool the data set is packed with.
//
//   qmtool zq pack SRC_DIR OUT [--key KEY] [--store] [--version 1|2]
//   qmtool zq list ARCHIVE [--key KEY]
//   qmtool zq extract ARCHIVE DEST [--key KEY]
//   qmtool zq cat ARCHIVE MEMBER [--key KEY]
//
// Packing is deterministic: members are sorted by name and carry fixed file
// times, so the same tree always gives the same bytes. The packer refuses,
// before it writes anything, a tree that would give an archive the readers
// refuse or cannot use: a name with a backslash, two names in one folder that
// differ only in letter case, a link to a file outside the tree, a path or a
// depth beyond what the reader accepts. Extraction never writes outside DEST:
// it refuses a link on a member's way, and creates every file anew. Member
// names are printed with control bytes escaped (\xNN). Failures print one line
// naming the archive and the problem and exit with status 1.
#include "qmtool/zq.h"

#include "qmtool/tool_files.h"
#include "qmtool/zq_internal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "media/file/archive_format.h"

namespace fs = std::filesystem;
namespace ar = media::archive;

namespace zq {

const char ZqUsage[] =
    "usage: qmtool zq pack SRC_DIR OUT [--key KEY] [--store] [--version 1|2]\n"
    "       qmtool zq list ARCHIVE [--key KEY]\n"
    "       qmtool zq extract ARCHIVE DEST [--key KEY]\n"
    "       qmtool zq cat ARCHIVE MEMBER [--key KEY]\n";
int Usage() { return PrintUsage(ZqUsage); }

int Fail(const std::string& archive, const std::string& problem) {
  fprintf(stderr, "qmtool zq: %s: %s\n", archive.c_str(), problem.c_str());
  return 1;
}

ar::KeyTable KeyOf(const Options& o) { return ar::MakeKeyTable(o.key.data(), std::min(o.key.size(), ar::KeySize)); }

}  // namespace zq

using zq::Fail;
using zq::KeyOf;
using zq::Options;
using zq::Pack;
using zq::Usage;

namespace {

// An archive file read with stdio.
class FileSource : public ar::Source {
 public:
  ~FileSource() override {
    if (file_) fclose(file_);
  }
  // False with the reason in *why; only a regular file is opened (a FIFO
  // would block the open).
  bool Open(const std::string& path, std::string* why) {
    file_ = OpenRegularStream(path, why);
    if (!file_) return false;
    if (fseeko(file_, 0, SEEK_END) != 0) {
      *why = strerror(errno);
      return false;
    }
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
  std::string why;
  if (!source->Open(path, &why)) {
    Fail(path, "cannot open: " + why);
    return false;
  }
  ar::OpenResult result = reader->Open(source, KeyOf(o));
  if (result != ar::OpenResult::Ok) {
    Fail(path, ar::Describe(result));
    return false;
  }
  return true;
}
// ---- reading commands ----

// Lists in two walks, checking the table first, so that nothing is printed
// for a damaged one and no list is held in memory.
int List(const Options& o) {
  if (o.args.size() != 1) return Usage();
  FileSource source;
  ar::Reader reader;
  if (!OpenArchive(o.args[0], o, &source, &reader)) return 1;
  if (!reader.ForEachFile([](const std::string&, const ar::Entry&) {})) return Fail(o.args[0], "damaged table");
  reader.ForEachFile([](const std::string& path, const ar::Entry& e) {
    std::string line = PrintableText(path) + " " + std::to_string(e.size) + "\n";
    fputs(line.c_str(), stdout);
  });
  return FinishStandardOutput("qmtool zq") ? 0 : 1;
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

std::vector<std::string> PartsOf(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t end; (end = path.find('/', start)) != std::string::npos; start = end + 1)
    parts.push_back(path.substr(start, end - start));
  parts.push_back(path.substr(start));
  return parts;
}

// Writes members under one open destination folder, part by part with the
// *at calls, so that no link (there before, or planted while it runs) is
// followed: folders are opened with O_NOFOLLOW, files created with O_EXCL.
class Extractor {
 public:
  explicit Extractor(const fs::path& dest) : dest_(dest) {}
  ~Extractor() {
    if (destFd_ >= 0) close(destFd_);
  }
  bool Open() {
    destFd_ = open(dest_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return destFd_ >= 0;
  }

  // The first link on the member's way, found without changing anything; "" when none.
  std::string LinkOnTheWay(const std::string& member) const {
    std::vector<std::string> parts = PartsOf(member);
    fs::path at = dest_;
    int dir = dup(destFd_);
    for (size_t i = 0; dir >= 0 && i < parts.size(); ++i) {
      at /= parts[i];
      struct stat st;
      if (fstatat(dir, parts[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) break;  // not there yet
      if (S_ISLNK(st.st_mode)) {
        close(dir);
        return at.string();
      }
      if (i + 1 == parts.size() || !S_ISDIR(st.st_mode)) break;
      int next = openat(dir, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      close(dir);
      dir = next;
    }
    if (dir >= 0) close(dir);
    return "";
  }

  // Writes one member; on failure sets *problem to the message.
  bool Write(const std::string& member, const std::vector<uint8_t>& data, std::string* problem) {
    std::vector<std::string> parts = PartsOf(member);
    fs::path at = dest_;
    int dir = dup(destFd_);
    if (dir < 0) return Problem(problem, "cannot write " + dest_.string());
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
      at /= parts[i];
      const char* name = parts[i].c_str();
      if (mkdirat(dir, name, 0777) != 0 && errno != EEXIST) return Close(dir, problem, "cannot create " + at.string());
      int next = openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (next < 0) return Close(dir, problem, Refusal(dir, name, at));
      close(dir);
      dir = next;
    }
    at /= parts.back();
    const char* name = parts.back().c_str();
    struct stat st;
    if (fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
      if (!S_ISREG(st.st_mode)) return Close(dir, problem, Refusal(dir, name, at));
      if (unlinkat(dir, name, 0) != 0) return Close(dir, problem, "cannot replace " + at.string());
    }
    int fd = openat(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return Close(dir, problem, "cannot write " + at.string());
    bool ok = true;
    for (size_t done = 0; ok && done < data.size();) {
      ssize_t n = ::write(fd, data.data() + done, data.size() - done);
      ok = n > 0;
      if (ok) done += static_cast<size_t>(n);
    }
    ok = close(fd) == 0 && ok;
    // Never a part of a member: a write that failed (a full disk) takes its file back.
    if (!ok) unlinkat(dir, name, 0);
    close(dir);
    return ok || Problem(problem, "cannot write " + at.string());
  }

 private:
  static bool Problem(std::string* problem, const std::string& text) {
    *problem = text;
    return false;
  }
  static bool Close(int dir, std::string* problem, const std::string& text) {
    close(dir);
    return Problem(problem, text);
  }
  // Why `name` in `dir` cannot be written through.
  static std::string Refusal(int dir, const char* name, const fs::path& at) {
    struct stat st;
    if (fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
      return "refusing to write through the symbolic link " + at.string();
    return "cannot write " + at.string();
  }

  fs::path dest_;
  int destFd_ = -1;
};

int Extract(const Options& o) {
  if (o.args.size() != 2) return Usage();
  const std::string& archive = o.args[0];
  FileSource source;
  ar::Reader reader;
  if (!OpenArchive(archive, o, &source, &reader)) return 1;
  fs::path dest(o.args[1]);
  std::error_code ec;
  fs::create_directories(dest, ec);
  Extractor out(dest);
  if (!out.Open()) return Fail(archive, "cannot write " + PrintableText(dest.string()));
  // First every name and every link already on the way, before anything is written.
  std::string problem;
  if (!reader.ForEachFile([&](const std::string& path, const ar::Entry&) {
        if (!problem.empty()) return;
        if (UnsafePath(path)) {
          problem = "damaged table (member name " + path + ")";
        } else {
          std::string link = out.LinkOnTheWay(path);
          if (!link.empty()) problem = "refusing to write through the symbolic link " + link;
        }
      }))
    return Fail(archive, "damaged table");
  if (!problem.empty()) return Fail(archive, PrintableText(problem));
  reader.ForEachFile([&](const std::string& path, const ar::Entry& e) {
    if (!problem.empty()) return;
    std::vector<uint8_t> data;
    if (!reader.LoadMember(e, &data))
      problem = "damaged member " + path;
    else
      out.Write(path, data, &problem);
  });
  if (!problem.empty()) return Fail(archive, PrintableText(problem));
  return 0;
}

int Cat(const Options& o) {
  if (o.args.size() != 2) return Usage();
  const std::string& archive = o.args[0];
  FileSource source;
  ar::Reader reader;
  if (!OpenArchive(archive, o, &source, &reader)) return 1;
  ar::Entry entry;
  if (!reader.FindMember(o.args[1], &entry)) return Fail(archive, "no member " + PrintableText(o.args[1]));
  std::vector<uint8_t> data;
  if (!reader.LoadMember(entry, &data)) return Fail(archive, "damaged member " + PrintableText(o.args[1]));
  if (!data.empty() && fwrite(data.data(), 1, data.size(), stdout) != data.size()) return Fail(archive, "write failed");
  return FinishStandardOutput("qmtool zq") ? 0 : 1;
}

}  // namespace

int ZqMain(int argc, char** argv) {
  if (AsksForHelp(argc, argv)) return PrintUsage(zq::ZqUsage, true);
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

std::string PrintableText(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) {
      char escaped[5];
      snprintf(escaped, sizeof escaped, "\\x%02x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}
