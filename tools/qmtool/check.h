// `qmtool check`: tells whether the game takes each file.
#pragma once

// argv[0] is "check". Returns the process's exit status.
int CheckMain(int argc, char** argv);
