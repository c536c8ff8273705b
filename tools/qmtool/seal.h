// `qmtool seal`: reads and writes sealed files.
#pragma once

// argv[0] is "seal". Returns the process's exit status.
int SealMain(int argc, char** argv);
