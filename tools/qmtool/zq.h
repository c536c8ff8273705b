// `qmtool zq`: packs, lists and unpacks data archives.
#pragma once

// argv[0] is "zq". Returns the process's exit status.
int ZqMain(int argc, char** argv);
