// Data-file paths: absolute and canonical parts, and the upper-case member
// names archives are searched with.
#include <unistd.h>

#include <string>
#include <vector>

#include "media/file/archive_format.h"
#include "media/file/file_internal.h"

namespace media {
namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Appends the non-empty parts of `path`.
void SplitParts(const std::string& path, std::vector<std::string>* parts) {
  for (std::string& p : archive::SplitPath(path))
    if (!p.empty()) parts->push_back(std::move(p));
}

}  // namespace

// The absolute path's parts from the root, "." dropped and ".." applied.
std::vector<std::string> CanonicalParts(const char* path) {
  std::vector<std::string> raw;
  std::string text = path;
  if (text.empty() || !IsSeparator(text[0])) {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd)) SplitParts(cwd, &raw);
  }
  SplitParts(text, &raw);
  std::vector<std::string> parts;
  for (std::string& p : raw) {
    if (p == ".") continue;
    if (p == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(std::move(p));
  }
  return parts;
}

std::string JoinUpper(const std::vector<std::string>& parts, size_t from, size_t to) {
  std::string out;
  for (size_t i = from; i < to; ++i) {
    if (i > from) out += '\\';
    out += archive::UpperAscii(parts[i]);
  }
  return out;
}

}  // namespace media
