// qmtool check: judges each file by its content through the game's own
// loaders, so that a person making pictures, sounds or stage packs knows the
// game will take them.
//
//   qmtool check FILE...
//
// One line per file on standard output:
//   FILE ok picture WxH
//   FILE ok sound CHANNELS RATE SECONDS
//   FILE ok archive MEMBERS
//   FILE bad REASON            (the reason the loader gave)
// Exit status: 0 when every file is ok, 1 otherwise (or when standard output
// cannot be written), 2 for a usage error.
//
// Files are found as the game finds them (archive extension "zq", the game's
// key): a path under a packed folder is read from its archive.
#include "qmtool/check.h"
#include "qmtool/tool_files.h"
#include "qmtool/zq.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "media/file/archive_format.h"
#include "media/image/image_internal.h"
#include "media/layer.h"
#include "media/media.h"
#include "media/sound/sound_internal.h"
#include "platform/headless/headless.h"

namespace ar = media::archive;

namespace {

const char CheckUsage[] = "usage: qmtool check FILE...\n";
int Usage() { return PrintUsage(CheckUsage); }

struct Verdict {
  bool ok = false;
  std::string text;  // after "ok " or "bad "
};

Verdict Bad(const std::string& reason) { return {false, reason}; }

// The log lines written while a loader runs: the reason it gives for a refusal.
class LogCapture {
 public:
  LogCapture() { SetLogListener(&LogCapture::Take, this); }
  ~LogCapture() { SetLogListener(nullptr, nullptr); }
  // The lines as one, "; " between them; `fallback` when nothing was logged.
  std::string Reason(const std::string& fallback) const {
    std::string out;
    for (const std::string& line : lines_) {
      if (line.empty()) continue;
      if (!out.empty()) out += "; ";
      out += line;
    }
    return out.empty() ? fallback : out;
  }

 private:
  static void Take(const char* text, void* self) {
    auto* capture = static_cast<LogCapture*>(self);
    if (capture->lines_.empty()) capture->lines_.emplace_back();
    for (const char* p = text; *p; ++p) {
      if (*p == '\n') {
        capture->lines_.emplace_back();
      } else if (*p != '\r') {
        capture->lines_.back() += *p;
      }
    }
  }
  std::vector<std::string> lines_;
};

// ---- what a file is, from its first and last bytes ----

enum class Kind { Unknown, Picture, Sound, Archive };

struct Sample {
  std::vector<uint8_t> head;  // up to 64 bytes
  std::vector<uint8_t> tail;  // up to 128 bytes
};

bool Starts(const std::vector<uint8_t>& b, const char* magic, size_t at = 0) {
  size_t n = strlen(magic);
  return b.size() >= at + n && memcmp(b.data() + at, magic, n) == 0;
}

Kind KindOf(const Sample& s) {
  const std::vector<uint8_t>& h = s.head;
  if (h.size() >= ar::HeaderSize) {
    for (const ar::KeyTable& key : {ar::MakeKeyTable(ar::GameKey, strlen(ar::GameKey)), ar::FallbackKeyTable()}) {
      uint8_t plain[ar::HeaderSize];
      memcpy(plain, h.data(), sizeof plain);
      ar::Scramble(plain, sizeof plain, 0, key);
      if (plain[0] == 'K' && plain[1] == 'W') return Kind::Archive;
    }
  }
  if (Starts(h, "BM") || Starts(h, "\xFF\xD8\xFF") || Starts(h, "\x89PNG\r\n\x1A\n") || Starts(h, "BGRA") ||
      Starts(h, "DDS "))
    return Kind::Picture;
  if (s.tail.size() >= 18 && memcmp(s.tail.data() + s.tail.size() - 18, "TRUEVISION-XFILE", 16) == 0)
    return Kind::Picture;
  if ((Starts(h, "RIFF") && Starts(h, "WAVE", 8)) || Starts(h, "OggS") || Starts(h, "ID3")) return Kind::Sound;
  if (s.tail.size() >= 128 && memcmp(s.tail.data() + s.tail.size() - 128, "TAG", 3) == 0) return Kind::Sound;
  return Kind::Unknown;
}

// Reads the head and tail of `path` through the data-file operations.
bool ReadSample(const std::string& path, Sample* s, std::string* reason) {
  LogCapture log;
  DataFileHandle h = DataFileOpen(path.c_str(), 0);
  if (!h) {
    *reason = log.Reason("cannot open");
    return false;
  }
  int64_t size = DataFileSize(h);
  s->head.resize(64);
  s->head.resize(DataFileRead(s->head.data(), s->head.size(), h));
  int64_t tail = size < 128 ? size : 128;
  if (tail > 0 && DataFileSeek(h, -tail, SEEK_END) == 0) {
    s->tail.resize(static_cast<size_t>(tail));
    s->tail.resize(DataFileRead(s->tail.data(), s->tail.size(), h));
  }
  DataFileClose(h);
  return true;
}

// ---- one check per kind ----

Verdict CheckPicture(const std::string& path) {
  LogCapture log;
  int image = LoadImage(path.c_str(), ImageTextured);
  if (image < 0) return Bad(log.Reason("not a picture the game reads"));
  int w = 0, h = 0;
  {
    media::FacadeGuard guard;
    media::ImageSize(image, &w, &h);
  }
  FreeImage(image, ImageFreeQuiet);
  return {true, "picture " + std::to_string(w) + "x" + std::to_string(h)};
}

Verdict CheckSound(const std::string& path) {
  LogCapture log;
  SetSoundLoadMode(SoundLoadDecoded);  // decoded whole: every sample is read
  int sound = LoadSound(path.c_str(), 1, SoundUnusedArgument);
  if (sound < 0) return Bad(log.Reason("not a sound the game reads"));
  FreeSound(sound, SoundFreeQuiet);
  // Its own format and length, before the conversion to the output rate.
  DataFileHandle file = DataFileOpen(path.c_str(), 0);
  if (!file) return Bad(log.Reason("cannot open"));
  std::unique_ptr<media::sound::Source> source = media::sound::DataFileSource(file);
  std::unique_ptr<media::sound::Decoder> decoder = media::sound::OpenDecoder(source.get());
  if (!decoder || decoder->rate <= 0) return Bad(log.Reason("not a sound the game reads"));
  std::vector<int16_t> block(static_cast<size_t>(4096 * decoder->channels));
  int64_t frames = 0;
  for (int n; (n = decoder->Read(block.data(), 4096)) > 0;) frames += n;
  char seconds[32];
  snprintf(seconds, sizeof seconds, "%.2f", static_cast<double>(frames) / decoder->rate);
  return {true, "sound " + std::to_string(decoder->channels) + " " + std::to_string(decoder->rate) + " " + seconds};
}

// An archive file read with pread.
class FileSource : public ar::Source {
 public:
  explicit FileSource(int fd) : fd_(fd) {
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) size_ = static_cast<uint64_t>(st.st_size);
  }
  uint64_t Size() override { return size_; }
  bool ReadAt(uint64_t offset, void* buffer, size_t size) override {
    if (offset > size_ || size > size_ - offset) return false;
    for (size_t done = 0; done < size;) {
      ssize_t n = pread(fd_, static_cast<char*>(buffer) + done, size - done, static_cast<off_t>(offset + done));
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }

 private:
  int fd_;
  uint64_t size_ = 0;
};

bool SameEntry(const ar::Entry& a, const ar::Entry& b) {
  return a.nameOffset == b.nameOffset && a.attributes == b.attributes && a.offset == b.offset && a.size == b.size &&
         a.storedSize == b.storedSize;
}

// Every member must be found by its own name (as the game looks it up) and
// read through whole.
Verdict CheckArchive(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Bad(std::string("cannot open: ") + strerror(errno));
  FileSource source(fd);
  ar::Reader reader;
  ar::OpenResult opened = reader.Open(&source, ar::MakeKeyTable(ar::GameKey, strlen(ar::GameKey)));
  if (opened != ar::OpenResult::Ok) {
    close(fd);
    return Bad(ar::Describe(opened));
  }
  uint64_t members = 0;
  std::string problem;
  bool walked = reader.ForEachFile([&](const std::string& member, const ar::Entry& e) {
    if (!problem.empty()) return;
    ++members;
    ar::Entry found;
    if (!reader.FindMember(member, &found) || !SameEntry(found, e)) {
      problem = "member " + member + " cannot be found by its name";
      return;
    }
    std::vector<uint8_t> data;
    try {
      data.reserve(e.size);
    } catch (const std::bad_alloc&) {
      problem = "not enough memory for member " + member;
      return;
    }
    if (!reader.LoadMember(e, &data)) problem = "damaged member " + member;
  });
  close(fd);
  if (!walked) return Bad("damaged table");
  if (!problem.empty()) return Bad(problem);
  return {true, "archive " + std::to_string(members)};
}

// The verdict on one file: its kind from its content, then that kind's
// loader. Later kinds (stage files, sealed files) join here.
Verdict CheckFile(const std::string& path) {
  Sample sample;
  std::string reason;
  if (!ReadSample(path, &sample, &reason)) return Bad(reason);
  switch (KindOf(sample)) {
    case Kind::Picture:
      return CheckPicture(path);
    case Kind::Sound:
      return CheckSound(path);
    case Kind::Archive:
      return CheckArchive(path);
    case Kind::Unknown:
      break;
  }
  return Bad("not a picture, sound or archive");
}

}  // namespace

int CheckMain(int argc, char** argv) {
  if (AsksForHelp(argc, argv)) return PrintUsage(CheckUsage, true);
  if (argc < 2) return Usage();
  for (int i = 1; i < argc; ++i)
    if (argv[i][0] == '-' && argv[i][1] == '-') return Usage();
  // The layer on the headless machine, as the tests run it: no window, no log file.
  headless::Reset(0);
  SetLogOutput(0);
  ChangeWindowMode(1);
  SetAllowMultipleInstances(1);
  SetScreenMode(640, 480, 32, 60);
  if (MediaInit() != 0) {
    fprintf(stderr, "qmtool check: the media layer did not start\n");
    return 1;
  }
  SetArchiveExtension("zq");
  SetArchiveKey(ar::GameKey);
  bool allOk = true;
  for (int i = 1; i < argc; ++i) {
    Verdict v = CheckFile(argv[i]);
    allOk = allOk && v.ok;
    std::string line = PrintableText(argv[i]) + (v.ok ? " ok " : " bad ") + PrintableText(v.text) + "\n";
    fputs(line.c_str(), stdout);
    fflush(stdout);
  }
  MediaEnd();
  const bool written = FinishStandardOutput("qmtool check");
  return allOk && written ? 0 : 1;
}
