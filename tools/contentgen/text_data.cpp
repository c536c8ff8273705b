// The "text" subcommand: the game's text data files (stages, tables, lists,
// scripts, the roll timing) are copied from CONTENT_DIR/data/ into the same
// places under RES_DIR, and the data marker "zirid.als" is written.
#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "files.h"
#include "subcommands.h"

namespace fs = std::filesystem;

namespace qmgen {

int TextMain(int argc, char** argv) {
  RunOptions opt;
  if (!ParseRunOptions(argc, argv, &opt)) return 2;
  std::vector<Job> jobs;
  fs::path root = fs::path(opt.contentDir) / "data";
  std::error_code ec;
  std::vector<std::string> files;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_regular_file()) files.push_back(fs::relative(it->path(), root).generic_string());
  }
  if (ec || files.empty()) {
    fprintf(stderr, "qmgen text: no text data under %s\n", root.c_str());
    return 1;
  }
  std::sort(files.begin(), files.end());
  for (const std::string& rel : files) {
    Job job;
    job.name = "text-" + rel;
    for (char& c : job.name)
      if (c == '/') c = '_';
    job.outputs = {rel};
    job.sources = {"data/" + rel};
    job.run = [rel, &opt](const std::string& outRoot) {
      std::string bytes;
      return ReadFile(opt.contentDir + "/data/" + rel, &bytes) && WriteFileAtomic(outRoot + "/" + rel, bytes);
    };
    jobs.push_back(std::move(job));
  }
  Job marker;
  marker.name = "text-marker";
  marker.outputs = {"zirid.als"};
  marker.run = [](const std::string& outRoot) {
    uint32_t v = DataMarkerValue;
    std::string bytes;
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((v >> (8 * i)) & 255);
    return WriteFileAtomic(outRoot + "/zirid.als", bytes);
  };
  jobs.push_back(std::move(marker));
  return RunJobs(opt, std::move(jobs));
}

}  // namespace qmgen
