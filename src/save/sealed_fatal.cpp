// The game's read of a sealed file: a file that fails a check ends the program.
// Apart from the container code because it needs the shell's way out.
#include "save/save.h"
#include "shell/shell.h"

void ReadSealedFile(const char* path, void* buffer, uint32_t size) {
  SealedCheck check = ReadSealedFileChecked(path, buffer, size);
  if (check != SealedCheck::Passed) ShutdownWithError("%s: check failed: %s", path, SealedCheckName(check));
}
