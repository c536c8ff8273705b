// File helpers of the generator: atomic writes, content hashes and the
// incremental job runner shared by the subcommands.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace qmgen {

// A unique temporary name beside `path` (same directory, so rename is atomic).
std::string TempNameFor(const std::string& path);
// Renames `tmp` over `path`; removes `tmp` on failure.
bool CommitTemp(const std::string& tmp, const std::string& path);
bool WriteFileAtomic(const std::string& path, const std::string& bytes);
bool ReadFile(const std::string& path, std::string* bytes);
bool MakeParentDirs(const std::string& path);

// FNV-1a, 64 bits.
class Hasher {
 public:
  void Add(const void* data, size_t size);
  void Add(const std::string& s) {
    uint64_t n = s.size();
    Add(&n, sizeof n);
    Add(s.data(), s.size());
  }
  uint64_t value() const { return h_; }
  std::string Hex() const;

 private:
  uint64_t h_ = 1469598103934665603ull;
};

// Hash of the running generator program: any change of the generator's code
// changes every stamp, so its outputs are made again.
const std::string& GeneratorFingerprint();

// One unit of output: the files it writes (relative to the output root), the
// content files it reads (relative to the content root), and the routine that
// writes them. A job is skipped when its stamp (generator, name and sources)
// is unchanged and all of its outputs exist.
struct Job {
  std::string name;
  std::vector<std::string> outputs;
  std::vector<std::string> sources;
  std::function<bool(const std::string& outRoot)> run;
};

struct RunOptions {
  std::string contentDir;
  std::string outDir;
  std::string stateDir;
  int threads = 2;
  bool force = false;
  bool verbose = false;
};

// Parses "CONTENT_DIR OUT_DIR [--state DIR] [-jN] [--force] [--verbose]"
// (argv[0] is the subcommand). Returns false with a message on bad usage.
bool ParseRunOptions(int argc, char** argv, RunOptions* opt);
// Runs the jobs (in parallel threads), writes stamps; returns 0 when every job
// succeeded, 1 otherwise.
int RunJobs(const RunOptions& opt, std::vector<Job> jobs);

}  // namespace qmgen
