// Shared test helpers: a fresh headless machine per test, scratch folders.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace qmtest {

// A scratch folder of its own, removed at destruction. The process's current
// directory is moved into it while `enter` is true and restored afterwards.
class ScratchDir {
 public:
  explicit ScratchDir(bool enter = false);
  ~ScratchDir();
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  void Write(const std::string& relative, const std::vector<uint8_t>& bytes) const;
  void Write(const std::string& relative, const std::string& text) const;

 private:
  std::string path_;
  std::string previous_;
};

std::vector<uint8_t> ReadFileBytes(const std::string& path);

// The kept hashes of golden pictures: "name hash" lines; empty lines and
// lines starting with '#' are skipped.
std::map<std::string, std::string> ReadGoldenHashes(const std::string& path);

// A shell command's standard output and exit status (-1 when it did not exit
// normally). Redirections of standard error belong in `command`.
struct CommandOutput {
  int status = -1;
  std::string out;
};
CommandOutput RunCommand(const std::string& command);

// A small tmpfs mounted on an existing folder for the life of the object, to
// fill a disk for real: only root can mount, so `ok()` is false elsewhere
// (and wherever mounting is refused) with the reason in `why()`; the test
// then skips with that message.
class TmpfsMount {
 public:
  TmpfsMount(const std::string& folder, int kilobytes);
  ~TmpfsMount();
  bool ok() const { return mounted_; }
  const std::string& why() const { return why_; }
  // Fills the disk with the file `name` in the folder, then gives back
  // `freeBytes` of it (rounded to whole pages by the file system).
  void FillLeaving(const std::string& name, long freeBytes) const;

 private:
  std::string folder_;
  std::string why_;
  bool mounted_ = false;
};

// Fresh headless machine, layer settings for tests (windowed, no log, several
// instances allowed), MediaInit on SetUp and MediaEnd on TearDown.
class MediaTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

}  // namespace qmtest
