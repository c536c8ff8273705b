// Token and cell readers over data files, one byte at a time.
#include "stage/text_reader.h"

#include <cstdint>

namespace {
bool IsSeparator(uint8_t b) { return b == 0 || b == 13 || b == 10 || b == 32 || b == 44; }

// The next byte, or false at the end of the file.
bool NextByte(DataFileHandle handle, uint8_t* b) {
  // The end flag is checked before each read, so no read is tried once the file has ended.
  if (DataFileEof(handle) != 0) return false;
  return DataFileRead(b, 1, handle) == 1;
}
}  // namespace

int ReadToken(DataFileHandle handle, char* out, int limit) {
  uint8_t b = 0;
  int length = 0;
  for (;;) {
    if (!NextByte(handle, &b)) {
      out[0] = 0;
      return 0;
    }
    if (!IsSeparator(b)) break;
  }
  for (;;) {
    // Bytes past limit are still consumed but not stored, so the terminator written below stays
    // within the limit + 1 bytes of out.
    if (length < limit) out[length++] = static_cast<char>(b);
    if (!NextByte(handle, &b) || IsSeparator(b)) break;
  }
  out[length] = 0;
  return length;
}

char ReadCellChar(DataFileHandle handle) {
  uint8_t b = 0;
  bool readAny = false;
  while (NextByte(handle, &b)) {
    readAny = true;
    if (!IsSeparator(b)) return static_cast<char>(b);
  }
  return readAny ? static_cast<char>(b) : 0;
}

int ParseNumber(const char* text) {
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  int64_t value = 0;
  while (*text >= '0' && *text <= '9') {
    value = value * 10 + (*text++ - '0');
    // The magnitude is capped at 2147483648, so long digit runs cannot overflow. The cap still
    // lets "-2147483648" reach INT32_MIN exactly, while "99999999999" ends as INT32_MAX.
    if (value > INT32_MAX) value = static_cast<int64_t>(INT32_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) value = INT32_MAX;
  if (value < INT32_MIN) value = INT32_MIN;
  return static_cast<int>(value);
}

int ReadNumberToken(DataFileHandle handle) {
  // Sixteen bytes: fifteen for the kept token and one for the terminator.
  char token[StageTokenLimit + 1];
  ReadToken(handle, token, StageTokenLimit);
  return ParseNumber(token);
}
