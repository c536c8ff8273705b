// Text strips' sources: content/strings/*.txt, lines "key.j = text" (first
// language) and "key.e = text" (second language); "\n" in a text breaks the
// line; lines starting with '#' are comments.
#pragma once

#include <map>
#include <string>

namespace qmgen {

class Strings {
 public:
  // Loads CONTENT_DIR/relative; false with a message on a bad line.
  bool Load(const std::string& contentDir, const std::string& relative);
  // The text of `key` in language 'j' or 'e'. A missing text is a fatal
  // content error: the message names file and key, and "?" is returned.
  std::string Get(const std::string& key, char lang) const;
  bool Has(const std::string& key, char lang) const;
  // A text stored under `key` itself (shared by both languages).
  std::string Raw(const std::string& key) const;
  bool ok() const { return ok_; }

 private:
  std::string file_;
  std::map<std::string, std::string> texts_;
  mutable bool ok_ = true;
};

}  // namespace qmgen
