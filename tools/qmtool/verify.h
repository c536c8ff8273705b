// `qmtool replay-verify`: plays every recorded game of the score table back.
#pragma once

// argv[0] is "replay-verify". Ends the process with its exit status.
int ReplayVerifyMain(int argc, char** argv);
