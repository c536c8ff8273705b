// `qmtool replay-export`: a score table line as one replay file to share.
#pragma once

// argv[0] is "replay-export". Returns the exit status.
int ReplayExportMain(int argc, char** argv);
