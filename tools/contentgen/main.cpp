// qmgen: writes the game's data tree (data/res/) from the sources under
// content/. One program, one subcommand per kind of output; each subcommand is
// incremental (stamps beside the tree) and writes its files atomically.
#include <cstdio>
#include <cstring>

#include "subcommands.h"

#if __has_include("audio/audio_main.h")
#include "audio/audio_main.h"
#define QMGEN_HAS_AUDIO 1
#else
#define QMGEN_HAS_AUDIO 0
#endif

namespace {

void Usage() {
  fprintf(stderr,
          "usage: qmgen SUBCOMMAND CONTENT_DIR RES_DIR [options]\n"
          "subcommands:\n"
          "  pictures   every PNG and JPEG picture\n"
          "  text       the text data files and the data marker\n"
          "  audio      the Ogg Vorbis effects and music\n"
          "  contact    (qmgen contact RES_DIR OUT_DIR) contact sheets and mock boards for review\n"
          "options: --state DIR (stamps; default beside the tree), -jN (threads), --force, --verbose\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || !strcmp(argv[1], "--help") || !strcmp(argv[1], "-h")) {
    Usage();
    return argc < 2 ? 2 : 0;
  }
  const char* cmd = argv[1];
  if (!strcmp(cmd, "pictures")) return qmgen::PicturesMain(argc - 1, argv + 1);
  if (!strcmp(cmd, "text")) return qmgen::TextMain(argc - 1, argv + 1);
  if (!strcmp(cmd, "contact")) return qmgen::ContactMain(argc - 1, argv + 1);
  if (!strcmp(cmd, "audio")) {
#if QMGEN_HAS_AUDIO
    return AudioMain(argc - 1, argv + 1);
#else
    fprintf(stderr, "qmgen audio: this generator was built without the audio part; no sounds written\n");
    return 0;
#endif
  }
  fprintf(stderr, "qmgen: unknown subcommand '%s'\n", cmd);
  Usage();
  return 2;
}
