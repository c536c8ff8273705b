// What the files of `qmtool zq` share: the parsed options, the usage text
// and the one-line failure.
#pragma once

#include <string>
#include <vector>

#include "media/file/archive_format.h"

namespace zq {

struct Options {
  std::vector<std::string> args;
  std::string key = media::archive::GameKey;
  bool store = false;
  int version = media::archive::LatestVersion;
};

int Usage();  // prints the usage; 2
// Prints "qmtool zq: ARCHIVE: PROBLEM"; 1.
int Fail(const std::string& archive, const std::string& problem);
media::archive::KeyTable KeyOf(const Options& o);

// `zq pack SRC_DIR OUT` (zq_pack.cpp).
int Pack(const Options& o);

}  // namespace zq
