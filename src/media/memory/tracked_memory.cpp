// Tracked memory. Every block is a header followed by the caller's bytes, and
// all blocks hang in one doubly linked list (oldest first) behind a static
// sentinel, so the layer can report what is still held.
//
// Header layout: source tag (16 bytes: the last 15 characters and a zero),
// allocation number (16 bits, wrapping), line (16 bits, signed), size (32
// bits), previous block, next block; then a copy of all of those fields. A
// header whose fields differ from their copy has been written over. With
// 64-bit links the fields take 40 bytes, so the header is 80 bytes (it would
// be 64 with 32-bit links) and the caller's bytes stay 16-byte aligned.
#include "media/memory/memory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "media/layer.h"

namespace media {

struct BlockFields {
  char tag[16];
  uint16_t number;
  int16_t line;
  uint32_t size;
  struct BlockHeader* previous;
  struct BlockHeader* next;
};

struct BlockHeader {
  BlockFields fields;
  BlockFields copy;
};
static_assert(sizeof(BlockFields) == 24 + 2 * sizeof(void*), "header fields");
static_assert(sizeof(BlockHeader) % 16 == 0, "caller bytes must stay 16-byte aligned");

struct MemoryState {
  BlockHeader sentinel{};
  BlockHeader* tail = &sentinel;
  uint16_t counter = 0;
  uint64_t bytesHeld = 0;
  uint32_t blocksHeld = 0;
  // Debug switches, all off in the game.
  uint32_t traceSize = 0;  // log every allocation of this size (0 = none)
  bool traceAll = false;
  bool logTotals = false;
  bool checkHeaders = false;
};
MemoryState memory;

namespace {

void Refresh(BlockHeader* block) {
  if (block) memcpy(&block->copy, &block->fields, sizeof(BlockFields));
}

// One block's line of the report, built in place: the report is also what an
// allocation that failed writes, so it allocates nothing itself.
struct BlockLineText {
  char text[384];
};

BlockLineText BlockLine(const BlockHeader* block) {
  const BlockFields& f = block->fields;
  BlockLineText line;
  int at = snprintf(line.text, sizeof line.text, "\tsize:%u(%.3fkb)  file:%s  line:%d  ID:%u  data:<", f.size,
                    f.size / 1024.0, f.tag, static_cast<int>(f.line), static_cast<unsigned>(f.number));
  if (at < 0) at = 0;
  size_t used = static_cast<size_t>(at) < sizeof line.text ? static_cast<size_t>(at) : sizeof line.text - 1;
  const uint8_t* data = reinterpret_cast<const uint8_t*>(block + 1);
  const uint32_t shown = f.size < 16 ? f.size : 16;
  auto put = [&](char c) {
    if (used + 1 < sizeof line.text) line.text[used++] = c;
  };
  for (uint32_t i = 0; i < shown; ++i) put(data[i] < 32 ? '.' : static_cast<char>(data[i]));
  for (const char* p = "> ["; *p; ++p) put(*p);
  static const char HexDigits[] = "0123456789abcdef";
  for (uint32_t i = 0; i < shown; ++i) {
    put(HexDigits[data[i] >> 4]);
    put(HexDigits[data[i] & 15]);
    put(' ');
  }
  put(']');
  line.text[used] = '\0';
  return line;
}

void LogTotals() {
  LogPrintf("\tTotal size:%llu(%.3fkb)  Alloc num:%u", static_cast<unsigned long long>(memory.bytesHeld),
            memory.bytesHeld / 1024.0, memory.blocksHeld);
}

}  // namespace

// Walks the list from the newest block back; logs the first damaged header.
bool CheckAllHeaders() {
  for (BlockHeader* b = memory.tail; b && b != &memory.sentinel; b = b->fields.previous) {
    if (memcmp(&b->fields, &b->copy, sizeof(BlockFields)) != 0) {
      LogWrite("以下のメモリ確保情報が破損しました\n");
      LogPrintf("%s", BlockLine(b).text);
      return false;
    }
  }
  return true;
}

void MemoryReport() {
  LogWrite("\n");
  LogPrintf("Alloc memory dump");
  for (BlockHeader* b = memory.tail; b && b != &memory.sentinel; b = b->fields.previous)
    LogPrintf("%s", BlockLine(b).text);
  LogTotals();
}

// For tests: the report as text, exactly as MemoryReport writes it (LF line ends).
std::string MemoryReportText() {
  std::string text = "\nAlloc memory dump\n";
  for (BlockHeader* b = memory.tail; b && b != &memory.sentinel; b = b->fields.previous)
    text += std::string(BlockLine(b).text) + "\n";
  char totals[128];
  snprintf(totals, sizeof totals, "\tTotal size:%llu(%.3fkb)  Alloc num:%u\n",
           static_cast<unsigned long long>(memory.bytesHeld), memory.bytesHeld / 1024.0, memory.blocksHeld);
  return text + totals;
}

uint32_t TrackedBlockCount() { return memory.blocksHeld; }

void* TrackedAllocWorker(uint32_t size, const char* tag, int line) {
  BlockHeader* block = static_cast<BlockHeader*>(malloc(sizeof(BlockHeader) + size));
  if (!block) {
    MemoryReport();
    return nullptr;
  }
  BlockFields& f = block->fields;
  memset(&f, 0, sizeof f);
  if (tag) {
    size_t len = strlen(tag);
    const char* from = len > 15 ? tag + (len - 15) : tag;
    strncpy(f.tag, from, 15);
  }
  f.number = memory.counter++;
  f.line = static_cast<int16_t>(line);
  f.size = size;
  f.previous = memory.tail;
  f.next = nullptr;
  memory.tail->fields.next = block;
  Refresh(memory.tail);
  Refresh(block);
  memory.tail = block;
  memory.bytesHeld += size;
  ++memory.blocksHeld;

  if (memory.traceAll || (memory.traceSize && memory.traceSize == size)) {
    LogWrite("mem alloc  ");
    LogPrintf("%s", BlockLine(block).text);
  }
  if (memory.logTotals) LogTotals();
  if (memory.checkHeaders) CheckAllHeaders();
  return block + 1;
}

}  // namespace media

using namespace media;

void* TrackedAlloc(uint32_t size, const char* tag, int line) {
  FacadeGuard guard;
  return TrackedAllocWorker(size, tag, line);
}

void TrackedFree(void* pointer) {
  if (!pointer) return;
  FacadeGuard guard;
  BlockHeader* block = static_cast<BlockHeader*>(pointer) - 1;
  BlockFields& f = block->fields;
  memory.bytesHeld -= f.size;
  --memory.blocksHeld;
  if (memory.checkHeaders) CheckAllHeaders();
  if (memory.traceAll || (memory.traceSize && memory.traceSize == f.size)) {
    LogWrite("mem free  ");
    LogPrintf("%s", BlockLine(block).text);
  }
  BlockHeader* previous = f.previous;
  BlockHeader* next = f.next;
  if (previous) {
    previous->fields.next = next;
    Refresh(previous);
  }
  if (next) {
    next->fields.previous = previous;
    Refresh(next);
  }
  if (memory.tail == block) memory.tail = previous ? previous : &memory.sentinel;
  free(block);
}
