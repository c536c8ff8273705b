// The reading rules shared by every text data file: NUL, CR, LF, space and
// comma separate tokens and cell characters; everything else is content.
#pragma once

#include "media/file/file.h"

// The longest token of the stage, table and pattern files.
constexpr int StageTokenLimit = 15;

// Skips separators, then collects content bytes up to the next separator or
// the end. At most `limit` bytes are kept in `out` (which holds limit + 1);
// the rest of a longer token is read and dropped. Returns the kept length (0
// at the end of the file).
int ReadToken(DataFileHandle handle, char* out, int limit);
// The next content byte. At the end of the file: 0 if nothing was read, else
// the last separator read.
char ReadCellChar(DataFileHandle handle);
// A signed decimal number: optional sign, then digits up to the first other
// byte; no leading digits gives 0; held within the int32 range.
int ParseNumber(const char* text);
// ReadToken with the stage limit, converted by ParseNumber.
int ReadNumberToken(DataFileHandle handle);
