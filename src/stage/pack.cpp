/*
 * Reads a stage pack from either a folder or a single pack file, within the size and count limits
 * in pack.h. ReadPack resolves the path and hands it to ListFolder or ListPackFile. Each fills a
 * Members with the sorted stage names and a read function: for a folder it reads files from disk,
 * and for a pack file it reads from the parsed map. ReadList then turns pack.txt into the play
 * order, and each stage that is not refused has its bytes read. CheckStageText validates and
 * rewrites one stage's bytes, and PackFileBytes writes the same format that ParsePackFile reads.
 */
#include "stage/pack.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "stage/stage.h"

const char PackFileMagic[] = "quillmarsh-pack 1";

namespace {
// The longest header token CheckStageText accepts, sign included.
constexpr size_t MaxTokenBytes = 15;

// False for a tail longer than the text, so EndsWith("x", ".txt") is false rather than an
// out-of-range compare.
bool EndsWith(const std::string& text, const char* tail) {
  const size_t n = strlen(tail);
  return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

// A stage file's name as a pack may hold it: a plain name of letters, digits,
// '.', '_' and '-', ending in ".txt", not hidden.
bool PlainStageName(const std::string& name) {
  // A name that starts with '.' is refused before the character loop, so "." and ".." and hidden
  // files never pass. Because '/' is not in the allowed set, a name can never reach another
  // folder.
  if (name.empty() || name.size() > MaxPackNameBytes || name[0] == '.' || !EndsWith(name, ".txt")) return false;
  for (char c : name)
    if (!isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-') return false;
  return true;
}

// Reads the whole of an open descriptor, at most `limit` bytes: false (with
// the reason) for a larger file or a failed read.
bool ReadAll(int fd, size_t limit, std::string* bytes, std::string* why) {
  bytes->clear();
  char buffer[65536];
  for (;;) {
    // EINTR repeats the read. Any other error ends the read with strerror as the reason.
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      *why = strerror(errno);
      return false;
    }
    if (n == 0) return true;
    // The check runs before appending, so a file of exactly `limit` bytes is accepted and one byte
    // more is refused.
    if (bytes->size() + static_cast<size_t>(n) > limit) {
      *why = "larger than " + std::to_string(limit) + " bytes";
      return false;
    }
    bytes->append(buffer, static_cast<size_t>(n));
  }
}

// One file of a pack folder: a link is followed only while it stays inside
// the folder; only regular files are read, and only up to `limit`.
bool ReadMember(const std::string& root, const std::string& name, size_t limit, std::string* bytes, std::string* why) {
  // `name` comes from ListFolder's listing or is "pack.txt", so it holds no '/'; only the final
  // entry can be a link.
  const std::string full = root + "/" + name;
  struct stat st;
  if (lstat(full.c_str(), &st) != 0) {
    *why = strerror(errno);
    return false;
  }
  std::string target = full;
  if (S_ISLNK(st.st_mode)) {
    char resolved[PATH_MAX];
    if (!realpath(full.c_str(), resolved)) {
      *why = "a link to nothing";
      return false;
    }
    target = resolved;
    // The prefix includes the slash, so with root "/p" a link to "/p/a.txt" passes but a link to
    // "/pack2/a.txt" does not. This relies on root already being resolved by realpath in ReadPack.
    if (target.compare(0, root.size() + 1, root + "/") != 0) {
      *why = "a link out of the pack folder";
      return false;
    }
  }
  // Links inside the folder still go through the regular-file check, so a link to a FIFO or a
  // device is refused there.
  const int fd = OpenRegularFile(target, why);
  if (fd < 0) return false;
  const bool ok = ReadAll(fd, limit, bytes, why);
  close(fd);
  return ok;
}

// The members of a pack, by name, with a way to read each.
struct Members {
  // Sorted names give the play order when there is no pack.txt.
  std::vector<std::string> stageNames;  // sorted
  bool hasList = false;
  // A function that reads a member by name, refusing anything over `limit` bytes; it is set by the
  // List function that built this Members.
  std::function<bool(const std::string& name, size_t limit, std::string* bytes, std::string* why)> read;
};

bool ListFolder(const std::string& root, Members* members, Pack* pack, std::string* why) {
  DIR* dir = opendir(root.c_str());
  if (!dir) {
    *why = strerror(errno);
    return false;
  }
  size_t seen = 0, folders = 0, otherNames = 0;
  bool clipped = false;
  // Every entry counts toward MaxPackEntries, not only stage files. The 4097th entry stops the
  // listing and marks the pack clipped.
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (++seen > MaxPackEntries) {
      clipped = true;
      break;
    }
    struct stat st;
    // lstat does not follow links, so a link to a folder is not counted as a folder and falls
    // through to the name tests. An entry lstat cannot read is judged by its name alone.
    if (lstat((root + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      ++folders;
    } else if (name == "pack.txt") {
      members->hasList = true;
    } else if (PlainStageName(name)) {
      members->stageNames.push_back(name);
    } else if (EndsWith(name, ".txt")) {
      ++otherNames;
    }
  }
  closedir(dir);
  if (clipped) pack->clipped = true;
  if (clipped)
    pack->notes.push_back("more than " + std::to_string(MaxPackEntries) + " entries in the folder: the rest not read");
  if (folders) pack->notes.push_back(std::to_string(folders) + " folder(s) inside not read: a pack holds no folders");
  if (otherNames)
    pack->notes.push_back(std::to_string(otherNames) +
                          " .txt file(s) not read: a stage file's name is letters, digits, '.', '_' and '-'"
                          " (at most 64)");
  std::sort(members->stageNames.begin(), members->stageNames.end());
  // The closure holds its own copy of root, so it stays valid after this call returns.
  members->read = [root](const std::string& name, size_t limit, std::string* bytes, std::string* reason) {
    return ReadMember(root, name, limit, bytes, reason);
  };
  return true;
}

// A pack file: the magic line, then for each member a line "NAME SIZE", its
// SIZE bytes and a line end, then a line "end".
bool ParsePackFile(const std::string& data, std::map<std::string, std::string>* files, Pack* pack, std::string* why) {
  size_t at = 0;
  // Returns one line without its '\n' and moves `at` past it. It fails when no '\n' remains or the
  // line is over 200 bytes, which bounds the size of every header line.
  auto line = [&](std::string* out) {
    const size_t end = data.find('\n', at);
    if (end == std::string::npos || end - at > 200) return false;
    *out = data.substr(at, end - at);
    at = end + 1;
    return true;
  };
  std::string text;
  if (!line(&text) || text != PackFileMagic) {
    *why = "not a pack folder nor a pack file";
    return false;
  }
  for (;;) {
    if (!line(&text)) {
      *why = "damaged pack file: it ends early";
      return false;
    }
    if (text == "end") return true;
    // At 4096 entries the pack file is cut short without an error: the remaining bytes, including
    // whether "end" ever comes, are not looked at.
    if (files->size() >= MaxPackEntries) {
      pack->clipped = true;
      pack->notes.push_back("more than " + std::to_string(MaxPackEntries) +
                            " files in the pack file: the rest not read");
      return true;
    }
    // The split is at the last space, so "a.txt 12" gives name "a.txt" and size "12"; a line with
    // no space gets an empty size and is refused below.
    const size_t space = text.rfind(' ');
    const std::string name = space == std::string::npos ? text : text.substr(0, space);
    const std::string sizeText = space == std::string::npos ? "" : text.substr(space + 1);
    // Only "pack.txt" and plain stage names are accepted, and a name seen twice is refused as
    // damage rather than overwritten.
    if ((name != "pack.txt" && !PlainStageName(name)) || files->count(name)) {
      *why = "damaged pack file: a bad or repeated file name";
      return false;
    }
    // At most nine digits, so the value is below 10^9 and strtoul cannot overflow.
    if (sizeText.empty() || sizeText.size() > 9 || sizeText.find_first_not_of("0123456789") != std::string::npos) {
      *why = "damaged pack file: a bad size";
      return false;
    }
    const size_t size = static_cast<size_t>(strtoul(sizeText.c_str(), nullptr, 10));
    // The body must fit in what is left and be followed by its own '\n'. Example: after "a.txt
    // 3\n" the data "abc\n" passes, and `at` moves 4 bytes on to the next header.
    if (size > data.size() - at || data.size() - at - size < 1 || data[at + size] != '\n') {
      *why = "damaged pack file: a file runs past its end";
      return false;
    }
    (*files)[name] = data.substr(at, size);
    at += size + 1;
  }
}

bool ListPackFile(const std::string& path, Members* members, Pack* pack, std::string* why) {
  const int fd = OpenRegularFile(path, why);
  if (fd < 0) return false;
  std::string data;
  const bool read = ReadAll(fd, MaxPackFileBytes, &data, why);
  close(fd);
  if (!read) return false;
  // The map is shared with the read closure, so it lives as long as the Members does, and each
  // read returns a copy of the stored bytes.
  auto files = std::make_shared<std::map<std::string, std::string>>();
  if (!ParsePackFile(data, files.get(), pack, why)) return false;
  // Map order is sorted by name, so stageNames comes out sorted here too, as it does for a folder.
  for (const auto& file : *files) {
    if (file.first == "pack.txt")
      members->hasList = true;
    else
      members->stageNames.push_back(file.first);
  }
  members->read = [files](const std::string& name, size_t limit, std::string* bytes, std::string* reason) {
    const auto found = files->find(name);
    if (found == files->end()) {
      *reason = "not in the pack";
      return false;
    }
    if (found->second.size() > limit) {
      *reason = "larger than " + std::to_string(limit) + " bytes";
      return false;
    }
    *bytes = found->second;
    return true;
  };
  return true;
}

// Strips spaces, tabs and CRs from both ends, so CRLF line ends in pack.txt are harmless; an
// all-blank line gives "".
std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  const size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// pack.txt: lines "name TEXT", "author TEXT", "licence TEXT" and, in play
// order, "stage FILE [THEME]"; '#' starts a comment line.
void ReadList(const std::string& text, Pack* pack, std::vector<PackStage>* order) {
  size_t at = 0;
  // The 1-based line number used in notes; blank and comment lines are counted as well, so notes
  // match the file as written.
  int number = 0;
  std::set<std::string> named;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = Trimmed(text.substr(at, end - at));
    at = end + 1;
    ++number;
    if (line.empty() || line[0] == '#') continue;
    const size_t space = line.find_first_of(" \t");
    const std::string word = line.substr(0, space);
    // The keyword is whatever comes before the first space or tab; a word on its own gets an empty
    // value.
    const std::string rest = space == std::string::npos ? "" : Trimmed(line.substr(space));
    if (word == "name") {
      pack->name = PrintableName(rest);
    } else if (word == "author") {
      pack->author = PrintableName(rest);
    } else if (word == "licence" || word == "license") {
      pack->licence = PrintableName(rest);
    } else if (word == "stage") {
      const size_t gap = rest.find_first_of(" \t");
      PackStage stage;
      stage.name = rest.substr(0, gap);
      const std::string theme = gap == std::string::npos ? "" : Trimmed(rest.substr(gap));
      if (!theme.empty()) {
        // Only a single digit 0..7 is a theme. Anything else, such as "12" or "x", keeps the stage
        // in the order but marks it refused, so it is never read.
        if (theme.size() == 1 && theme[0] >= '0' && theme[0] <= '7')
          stage.theme = theme[0] - '0';
        else
          stage.refused = "pack.txt gives it a theme outside 0..7";
      }
      if (stage.name.empty()) {
        pack->notes.push_back("pack.txt line " + std::to_string(number) + ": a stage line without a file");
      } else if (!named.insert(stage.name).second) {
        pack->notes.push_back("pack.txt line " + std::to_string(number) + ": " + PrintableName(stage.name) +
                              " named twice, played once");
      } else {
        order->push_back(stage);
      }
    } else {
      pack->notes.push_back("pack.txt line " + std::to_string(number) + ": unknown word '" + PrintableName(word) +
                            "' left alone");
    }
  }
}
}  // namespace

// Opens `path` for reading only when it is a regular file, without waiting
// on anything else (a FIFO, a device): the descriptor, or -1 with the reason.
int OpenRegularFile(const std::string& path, std::string* why) {
  // O_NONBLOCK lets opening a FIFO return at once instead of waiting for a writer. The type is
  // then checked on the descriptor itself, so the thing tested is the thing that was opened.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *why = strerror(errno);
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    *why = "not a regular file";
    return -1;
  }
  // Reads wait as usual from here on.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

std::string PrintableName(const std::string& text) {
  // The text is cut to 200 bytes. Where char is signed, bytes of 128 and above are negative and
  // caught by the first test; the unsigned test catches 127 and high bytes where char is unsigned.
  std::string out = text.substr(0, 200);
  for (char& c : out)
    if (c < 33 && c != ' ')
      c = '?';
    else if (static_cast<unsigned char>(c) > 126)
      c = '?';
  return out;
}

bool ReadPack(const std::string& path, Pack* pack, std::string* why) {
  *pack = Pack();
  char resolved[PATH_MAX];
  // The canonical root is what ReadMember compares link targets against; the path given may itself
  // be a link.
  if (!realpath(path.c_str(), resolved)) {
    *why = strerror(errno);
    return false;
  }
  const std::string root = resolved;
  struct stat st;
  if (stat(root.c_str(), &st) != 0) {
    *why = strerror(errno);
    return false;
  }
  Members members;
  if (S_ISDIR(st.st_mode)) {
    if (!ListFolder(root, &members, pack, why)) return false;
  } else if (S_ISREG(st.st_mode)) {
    if (!ListPackFile(root, &members, pack, why)) return false;
  } else {
    *why = "not a pack folder nor a pack file";
    return false;
  }
  std::vector<PackStage> order;
  if (members.hasList) {
    // A pack.txt that is present but unreadable or over 64 KiB fails the whole pack rather than
    // falling back to the sorted order.
    if (!members.read("pack.txt", MaxPackListBytes, &pack->listBytes, why)) {
      *why = "pack.txt: " + *why;
      return false;
    }
    pack->hasList = true;
    ReadList(pack->listBytes, pack, &order);
    const std::set<std::string> listed = [&] {
      std::set<std::string> names;
      for (const PackStage& s : order) names.insert(s.name);
      return names;
    }();
    size_t unlisted = 0;
    for (const std::string& name : members.stageNames) unlisted += listed.count(name) ? 0 : 1;
    if (unlisted) pack->notes.push_back(std::to_string(unlisted) + " stage file(s) not named in pack.txt: not played");
    const std::set<std::string> present(members.stageNames.begin(), members.stageNames.end());
    // A listed stage that is not among the members gets a reason: a name that could be a member is
    // "not in the pack", and any other name, such as one holding '/', is "not a stage file's
    // name". Refused stages are skipped at the read step.
    for (PackStage& stage : order)
      if (stage.refused.empty() && !present.count(stage.name))
        stage.refused = PlainStageName(stage.name) ? "not in the pack" : "not a stage file's name";
  } else {
    // Without pack.txt every plain stage file is played, in sorted name order.
    for (const std::string& name : members.stageNames) {
      PackStage stage;
      stage.name = name;
      order.push_back(stage);
    }
  }
  if (order.empty()) {
    *why = "no stage file in it";
    return false;
  }
  // Clipping happens before the read step, so at most MaxPackStages stage files are ever read.
  if (order.size() > MaxPackStages) {
    pack->clipped = true;
    pack->notes.push_back(std::to_string(order.size()) + " stages: only the first " + std::to_string(MaxPackStages) +
                          " are played");
    order.resize(MaxPackStages);
  }
  for (PackStage& stage : order) {
    if (!stage.refused.empty()) continue;
    std::string reason;
    // A stage that fails to read stays in the order with the reason, so its place is still shown.
    if (!members.read(stage.name, MaxStageFileBytes, &stage.bytes, &reason)) stage.refused = reason;
  }
  pack->stages = std::move(order);
  return true;
}

std::string CheckStageText(const std::string& bytes, int theme, std::string* normalized) {
  size_t at = 0;
  // NUL, CR, LF, space and comma all separate tokens, and they are skipped between cells too, so
  // cells may be split across lines in any way.
  auto separator = [](char c) { return c == 0 || c == '\r' || c == '\n' || c == ' ' || c == ','; };
  auto token = [&]() {
    while (at < bytes.size() && separator(bytes[at])) ++at;
    const size_t start = at;
    while (at < bytes.size() && !separator(bytes[at])) ++at;
    return bytes.substr(start, at - start);
  };
  int header[3];
  static const char* const HeaderNames[3] = {"theme", "width", "height"};
  for (int i = 0; i < 3; ++i) {
    const std::string t = token();
    if (t.empty()) return std::string("the file ends before its ") + HeaderNames[i];
    if (t.size() > MaxTokenBytes) return std::string("the ") + HeaderNames[i] + " is longer than 15 bytes";
    // A single leading sign is allowed, so "+7" and "-0" parse, but "-" or "+" alone is "not a
    // number".
    const size_t digits = t[0] == '-' || t[0] == '+' ? 1 : 0;
    if (t.size() == digits || t.find_first_not_of("0123456789", digits) != std::string::npos)
      return std::string("the ") + HeaderNames[i] + " '" + PrintableName(t) + "' is not a number";
    const long value = strtol(t.c_str(), nullptr, 10);
    // Clamping to plus or minus 100000 keeps a long value within int; anything that large is
    // refused by the range checks below anyway.
    header[i] = value < -100000 ? -100000 : value > 100000 ? 100000 : static_cast<int>(value);
  }
  if (header[0] < 0 || header[0] > 7) return "theme outside 0..7 (" + std::to_string(header[0]) + ")";
  if (header[1] < 1 || header[1] > MaxStageWidth) return "width outside 1..4096 (" + std::to_string(header[1]) + ")";
  if (header[2] != StageHeight) return "height is not 7 (" + std::to_string(header[2]) + ")";
  const int width = header[1];
  const size_t cells = static_cast<size_t>(width) * StageHeight;
  std::string grid;
  grid.reserve(cells);
  while (grid.size() < cells && at < bytes.size()) {
    const unsigned char c = static_cast<unsigned char>(bytes[at++]);
    if (separator(static_cast<char>(c))) continue;
    if (c < 33 || c > 126) {
      // The position comes from the count of cells read so far. With width 10 and 23 cells already
      // read, the bad byte is at column 3, row 2.
      const size_t i = grid.size();
      char hex[8];
      snprintf(hex, sizeof hex, "0x%02x", c);
      return "the cell at column " + std::to_string(i % width) + " row " + std::to_string(i / width) + " is the byte " +
             hex + ", not a stage letter";
    }
    grid.push_back(static_cast<char>(c));
  }
  // Bytes after the last cell are ignored, so trailing text does not make a stage fail.
  if (grid.size() < cells)
    return "the file ends after " + std::to_string(grid.size()) + " of its " + std::to_string(cells) + " cells";
  normalized->clear();
  *normalized = std::to_string(theme >= 0 ? theme : header[0]) + " " + std::to_string(width) + " 7\n";
  for (int row = 0; row < StageHeight; ++row) {
    normalized->append(grid, static_cast<size_t>(row) * width, static_cast<size_t>(width));
    normalized->push_back('\n');
  }
  return "";
}

// Writes the format ParsePackFile reads: pack.txt first when present, then only the stages that
// were read. A refused stage is left out, so reading the result back marks it "not in the pack".
std::string PackFileBytes(const Pack& pack) {
  std::string out = std::string(PackFileMagic) + "\n";
  auto add = [&](const std::string& name, const std::string& bytes) {
    out += name + " " + std::to_string(bytes.size()) + "\n" + bytes + "\n";
  };
  if (pack.hasList) add("pack.txt", pack.listBytes);
  for (const PackStage& stage : pack.stages)
    if (stage.refused.empty()) add(stage.name, stage.bytes);
  out += "end\n";
  return out;
}
