/*
 * Support code for the tests: scratch folders that may become the current directory, a small tmpfs
 * that can be filled to a chosen free space, whole-file reads, golden hash lists, shell commands
 * run with their output captured, and the media-layer setup and teardown on the headless backend.
 */
#include "support/test_support.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "media/media.h"
#include "platform/headless/headless.h"

namespace fs = std::filesystem;

namespace qmtest {

// The generator is static and seeded from the process id, so each new folder in one process gets a
// fresh draw; a name that already exists makes create_directory fail and the loop draws again.
ScratchDir::ScratchDir(bool enter) {
  static std::mt19937_64 rng(static_cast<uint64_t>(getpid()) * 7919u);
  fs::path base = fs::temp_directory_path();
  for (;;) {
    fs::path p = base / ("qm-test-" + std::to_string(rng() % 100000000));
    std::error_code ec;
    if (fs::create_directory(p, ec)) {
      path_ = p.string();
      break;
    }
  }
  // previous_ is set only when entering, and the destructor restores the directory only when it is
  // non-empty.
  if (enter) {
    previous_ = fs::current_path().string();
    fs::current_path(path_);
  }
}

TmpfsMount::TmpfsMount(const std::string& folder, int kilobytes) : folder_(folder) {
  // Without root, mounted_ stays false, so ok() is false and the destructor unmounts nothing.
  if (geteuid() != 0) {
    why_ = "a full disk is made with a tmpfs mount, which needs root";
    return;
  }
  const std::string options = "size=" + std::to_string(kilobytes) + "k";
  if (mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    why_ = std::string("cannot mount a tmpfs here: ") + strerror(errno);
    return;
  }
  mounted_ = true;
}

TmpfsMount::~TmpfsMount() {
  // MNT_DETACH unmounts even while files on it are still open.
  if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
}

void TmpfsMount::FillLeaving(const std::string& name, long freeBytes) const {
  const std::string path = folder_ + "/" + name;
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  static const char block[4096] = {};
  long size = 0;
  // Zero blocks are written until write stops taking them; then the file is cut back by freeBytes.
  // For example, 65536 bytes written with freeBytes 8192 leaves 57344; when freeBytes exceeds what
  // was written, the file is cut to zero.
  for (ssize_t n; (n = write(fd, block, sizeof block)) > 0;) size += n;
  if (ftruncate(fd, size > freeBytes ? size - freeBytes : 0) != 0) size = 0;
  close(fd);
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // Errors go into ec, so the destructor never throws.
  if (!previous_.empty()) fs::current_path(previous_, ec);
  fs::remove_all(path_, ec);
}

void ScratchDir::Write(const std::string& relative, const std::vector<uint8_t>& bytes) const {
  fs::path p = fs::path(path_) / relative;
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void ScratchDir::Write(const std::string& relative, const std::string& text) const {
  Write(relative, std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void MediaTest::SetUp() {
  headless::Reset(1000);
  SetLogOutput(0);
  ChangeWindowMode(1);
  SetAllowMultipleInstances(1);
  SetScreenMode(640, 480, 32, 60);
  // ASSERT stops the test right here when MediaInit fails.
  ASSERT_EQ(MediaInit(), 0);
}

void MediaTest::TearDown() { MediaEnd(); }

std::map<std::string, std::string> ReadGoldenHashes(const std::string& path) {
  std::map<std::string, std::string> golden;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string name, hash;
    // When a name repeats, its later line wins; a missing file gives an empty map.
    if (words >> name >> hash) golden[name] = hash;
  }
  return golden;
}

CommandOutput RunCommand(const std::string& command) {
  CommandOutput r;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return r;
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, p)) > 0) r.out.append(buffer, got);
  const int raw = pclose(p);
  // The status is -1 for a command killed by a signal, and also when popen fails.
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

}  // namespace qmtest
