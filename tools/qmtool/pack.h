// qmtool pack: check a stage pack with the solver, or make one pack file of it.
#pragma once

int PackMain(int argc, char** argv);
