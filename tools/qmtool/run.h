// `qmtool run`: the real program on the headless backend, driven by a key script.
#pragma once

// argv[0] is "run". Returns the process's exit status (or ends the process
// with the program's own).
int RunMain(int argc, char** argv);
