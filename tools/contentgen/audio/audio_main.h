// The sound part of the content generator.
#pragma once

// `qmgen audio CONTENT_DIR RES_DIR [--jobs N] [--force] [--only NAME]`:
// renders every score CONTENT_DIR/audio/*.qms to the Ogg Vorbis file its
// "out" line names under RES_DIR. An output whose source and generator
// version are unchanged is skipped; outputs are replaced atomically.
// argv[0] is "audio". Returns 0 when every sound is in place, 1 otherwise.
int AudioMain(int argc, char** argv);
