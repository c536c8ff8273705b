// qmtool icon: the game's window icon as a PNG file for the desktop.
#pragma once

// qmtool icon SIZE OUT.png: 0 written, 1 cannot write, 2 bad arguments.
int IconMain(int argc, char** argv);
