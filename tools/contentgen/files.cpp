/*
 * Writes generated files so that a reader never sees half of one, hashes content, and runs a list
 * of jobs again only when something they depend on has changed. WriteFileAtomic writes to a name
 * from TempNameFor and moves it into place with CommitTemp. RunJobs gives each job a stamp hash
 * built from GeneratorFingerprint, the job name and the bytes of every source. It skips a job
 * whose stamp file still holds that hash and whose outputs all exist. Otherwise it runs the job
 * and then writes the new stamp with WriteFileAtomic.
 */
#include "files.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace qmgen {

// The pid keeps names from different processes apart, and the atomic counter does the same for
// threads in one process; e.g. "res/a.png" becomes "res/a.png.tmp4711-0", then "...-1".
std::string TempNameFor(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  std::ostringstream s;
  s << path << ".tmp" << getpid() << "-" << counter++;
  return s.str();
}

// On failure the partly written temp file is removed, so failed writes leave no debris beside the
// target.
bool CommitTemp(const std::string& tmp, const std::string& path) {
  if (rename(tmp.c_str(), path.c_str()) == 0) return true;
  unlink(tmp.c_str());
  return false;
}

// Errors from create_directories are ignored; success is judged only by whether the parent is a
// directory afterwards, so an existing one counts. A bare file name has an empty parent and
// succeeds.
bool MakeParentDirs(const std::string& path) {
  std::error_code ec;
  fs::path parent = fs::path(path).parent_path();
  if (parent.empty()) return true;
  fs::create_directories(parent, ec);
  return fs::is_directory(parent);
}

bool WriteFileAtomic(const std::string& path, const std::string& bytes) {
  if (!MakeParentDirs(path)) return false;
  std::string tmp = TempNameFor(path);
  FILE* f = fopen(tmp.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose is evaluated first, so the file is closed even when fwrite already failed; buffered
  // write errors that appear only at close also make the write fail.
  ok = (fclose(f) == 0) && ok;
  if (!ok) {
    unlink(tmp.c_str());
    return false;
  }
  return CommitTemp(tmp, path);
}

// Reads the whole file in binary mode. It is false only when the file cannot be opened.
bool ReadFile(const std::string& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  *bytes = s.str();
  return true;
}

// FNV-1a step: XOR in each byte, then multiply by the 64-bit FNV prime. It keeps running state in
// h_, so successive Adds hash as one stream.
void Hasher::Add(const void* data, size_t size) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < size; ++i) {
    h_ ^= p[i];
    h_ *= 1099511628211ull;
  }
}

std::string Hasher::Hex() const {
  char buf[17];
  // Zero-padded to 16 hex digits, so equal hashes always compare equal as stamp strings; 17 bytes
  // leaves room for the terminator.
  snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h_));
  return buf;
}

const std::string& GeneratorFingerprint() {
  // A function-local static is computed once, even when worker threads call this concurrently. A
  // fixed string stands in when the executable cannot be read.
  static const std::string fp = [] {
    std::string exe;
    Hasher h;
    if (ReadFile("/proc/self/exe", &exe))
      h.Add(exe);
    else
      h.Add(std::string("unknown-generator"));
    return h.Hex();
  }();
  return fp;
}

bool ParseRunOptions(int argc, char** argv, RunOptions* opt) {
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--state" && i + 1 < argc)
      opt->stateDir = argv[++i];
    else if (a.rfind("-j", 0) == 0 && a.size() > 2)
      opt->threads = std::max(1, atoi(a.c_str() + 2));
    else if (a == "--force")
      opt->force = true;
    else if (a == "--verbose" || a == "-v")
      opt->verbose = true;
    else if (!a.empty() && a[0] == '-') {
      fprintf(stderr, "qmgen %s: unknown option '%s'\n", argv[0], a.c_str());
      return false;
    } else
      positional.push_back(a);
  }
  if (positional.size() != 2) {
    fprintf(stderr, "usage: qmgen %s CONTENT_DIR RES_DIR [--state DIR] [-jN] [--force] [--verbose]\n", argv[0]);
    return false;
  }
  opt->contentDir = positional[0];
  opt->outDir = positional[1];
  if (opt->stateDir.empty()) {
    // Beside the data tree, never inside it: the tree is packed whole.
    std::error_code ec;
    // Errors are ignored, and two parent_path steps are taken from the resolved output; e.g.
    // "/w/data/res" gives "/w/.qmgen-state".
    fs::path res = fs::weakly_canonical(fs::absolute(opt->outDir), ec);
    opt->stateDir = (res.parent_path().parent_path() / ".qmgen-state").string();
  }
  return true;
}

int RunJobs(const RunOptions& opt, std::vector<Job> jobs) {
  std::atomic<size_t> next{0};
  std::atomic<int> failures{0}, made{0};
  std::mutex logMutex;
  std::error_code ec;
  fs::create_directories(opt.stateDir, ec);
  // Each worker takes the next unclaimed index from the shared atomic counter, so every job runs
  // exactly once, in no fixed order across threads.
  auto worker = [&] {
    for (;;) {
      size_t i = next++;
      if (i >= jobs.size()) return;
      Job& job = jobs[i];
      Hasher h;
      h.Add(GeneratorFingerprint());
      // Hasher::Add for strings prefixes the length, so source path and bytes cannot run into each
      // other in the hash.
      h.Add(job.name);
      bool sourcesOk = true;
      for (const std::string& src : job.sources) {
        std::string bytes;
        if (!ReadFile(opt.contentDir + "/" + src, &bytes)) {
          std::lock_guard<std::mutex> lock(logMutex);
          fprintf(stderr, "qmgen: %s: cannot read source %s/%s\n", job.name.c_str(), opt.contentDir.c_str(),
                  src.c_str());
          sourcesOk = false;
          break;
        }
        h.Add(src);
        h.Add(bytes);
      }
      // A job with an unreadable source counts as failed and keeps its old stamp untouched.
      if (!sourcesOk) {
        ++failures;
        continue;
      }
      std::string stampPath = opt.stateDir + "/" + job.name + ".stamp";
      std::string old;
      bool fresh = !opt.force && ReadFile(stampPath, &old) && old == h.Hex();
      for (const std::string& out : job.outputs)
        if (fresh && !fs::exists(opt.outDir + "/" + out)) fresh = false;
      if (fresh) continue;
      for (const std::string& out : job.outputs) MakeParentDirs(opt.outDir + "/" + out);
      if (!job.run(opt.outDir)) {
        ++failures;
        std::lock_guard<std::mutex> lock(logMutex);
        fprintf(stderr, "qmgen: %s: failed\n", job.name.c_str());
        // Removing the stamp forces the job to run again next time, even if its inputs stay the
        // same.
        unlink(stampPath.c_str());
        continue;
      }
      ++made;
      // The stamp is written only after a successful run; a failure to write it just means the job
      // reruns.
      WriteFileAtomic(stampPath, h.Hex());
      if (opt.verbose) {
        std::lock_guard<std::mutex> lock(logMutex);
        fprintf(stderr, "qmgen: made %s\n", job.name.c_str());
      }
    }
  };
  // The calling thread is one of the workers, so n-1 threads are spawned; e.g. -j8 with 3 jobs
  // gives 3 workers and 2 new threads, and 0 jobs gives just the caller.
  int n = std::max(1, std::min<int>(opt.threads, static_cast<int>(jobs.size())));
  std::vector<std::thread> threads;
  for (int t = 1; t < n; ++t) threads.emplace_back(worker);
  worker();
  for (std::thread& t : threads) t.join();
  // "Up to date" is derived, not counted: jobs minus made minus failures.
  fprintf(stderr, "qmgen: %d of %zu jobs made, %zu up to date%s\n", made.load(), jobs.size(),
          jobs.size() - made.load() - failures.load(), failures ? ", some FAILED" : "");
  return failures ? 1 : 0;
}

}  // namespace qmgen
