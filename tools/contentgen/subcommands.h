// The generator's subcommands; each takes argv[0] = its name, then
// CONTENT_DIR RES_DIR and options, and returns the process status.
#pragma once

#include <cstdint>

namespace qmgen {

// The data marker: the save format's data version (1) plus a fixed offset;
// the game compares the first 4 bytes of "zirid.als" with it at start-up.
constexpr uint32_t DataVersion = 1;
constexpr uint32_t DataMarkerOffset = 0x514D0000u;
constexpr uint32_t DataMarkerValue = DataVersion + DataMarkerOffset;

int PicturesMain(int argc, char** argv);
int TextMain(int argc, char** argv);
int ContactMain(int argc, char** argv);

}  // namespace qmgen
