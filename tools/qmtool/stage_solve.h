// `qmtool stage-solve`: proves or refutes a stage with the real board.
#pragma once

// argv[0] is "stage-solve". Returns the process's exit status.
int StageSolveMain(int argc, char** argv);
