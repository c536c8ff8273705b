// `qmtool zq`: packs, lists and unpacks data archives.
#pragma once

#include <string>

// argv[0] is "zq". Returns the process's exit status.
int ZqMain(int argc, char** argv);

// `text` with control bytes as \xNN, so that a member name (or a loader's
// reason) prints as one line.
std::string PrintableText(const std::string& text);
