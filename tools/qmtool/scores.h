// `qmtool scores`: prints a game folder's score table.
#pragma once

// argv[0] is "scores". Returns the process's exit status.
int ScoresMain(int argc, char** argv);
