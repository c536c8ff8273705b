/*
 * Parses a strings file into a key-to-text map and answers lookups from it. Get and Raw clear the
 * shared `ok_` flag on a miss and return "?", so `ok()` checked after all lookups reports bad
 * lines and missing texts together.
 */
#include "text_source.h"

#include <cstdio>
#include <sstream>

#include "files.h"

namespace qmgen {

namespace {
std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}
}  // namespace

bool Strings::Load(const std::string& contentDir, const std::string& relative) {
  file_ = relative;
  std::string bytes;
  if (!ReadFile(contentDir + "/" + relative, &bytes)) {
    fprintf(stderr, "qmgen: cannot read %s/%s\n", contentDir.c_str(), relative.c_str());
    return ok_ = false;
  }
  std::istringstream in(bytes);
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    std::string t = Trim(line);
    if (t.empty() || t[0] == '#') continue;
    // Splits at the first '=', so the text may contain '=': "a.j = x=y" gives key "a.j" and text
    // "x=y".
    size_t eq = t.find('=');
    if (eq == std::string::npos) {
      fprintf(stderr, "qmgen: %s:%d: expected 'key.j = text'\n", relative.c_str(), lineNo);
      ok_ = false;
      continue;
    }
    std::string key = Trim(t.substr(0, eq));
    std::string text = Trim(t.substr(eq + 1));
    std::string unescaped;
    for (size_t i = 0; i < text.size(); ++i) {
      // Only a backslash followed by 'n' becomes a line break; any other backslash, including a
      // trailing one, is kept.
      if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
        unescaped += '\n';
        ++i;
      } else {
        unescaped += text[i];
      }
    }
    // A repeated key overwrites the earlier one, so the last line wins.
    texts_[key] = unescaped;
  }
  return ok_;
}

// Unlike Get, a miss here prints nothing and leaves `ok_` unchanged.
bool Strings::Has(const std::string& key, char lang) const { return texts_.count(key + "." + lang) != 0; }

std::string Strings::Raw(const std::string& key) const {
  auto it = texts_.find(key);
  if (it == texts_.end()) {
    fprintf(stderr, "qmgen: %s: missing text '%s'\n", file_.c_str(), key.c_str());
    ok_ = false;
    return "?";
  }
  return it->second;
}

std::string Strings::Get(const std::string& key, char lang) const {
  auto it = texts_.find(key + "." + lang);
  if (it == texts_.end()) {
    fprintf(stderr, "qmgen: %s: missing text '%s.%c'\n", file_.c_str(), key.c_str(), lang);
    ok_ = false;
    return "?";
  }
  return it->second;
}

}  // namespace qmgen
