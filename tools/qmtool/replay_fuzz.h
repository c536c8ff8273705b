// `qmtool replay-fuzz`: random games recorded and played back, each checked
// to replay true.
#pragma once

// argv[0] is "replay-fuzz". Ends the process with its exit status.
int ReplayFuzzMain(int argc, char** argv);
