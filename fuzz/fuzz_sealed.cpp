// Fuzzes the sealed-file reader and the replay and score-table payload
// parsers with arbitrary bytes: nothing may read or write out of bounds or
// allocate more than the input holds, and what passes must pack back to itself.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "save/replay.h"
#include "save/save.h"

namespace {

uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

void ParseReplay(const uint8_t* data, size_t size, uint32_t count) {
  RecordList events;
  uint32_t seed = 0;
  if (ParseReplayPayload(data, size, count, &seed, &events) == ReplayCheck::Passed) {
    if (events.count != static_cast<int32_t>(count)) abort();
    std::vector<uint8_t> back(ReplayPayloadSize(count));
    PackReplayPayload(seed, &events, back.data());
    if (back.size() != size || memcmp(back.data(), data, size) != 0) abort();
  } else if (events.count != 0 || events.head) {
    abort();
  }
  RecordListClear(&events);
}

// Every payload that passes is parsed as each kind it could be.
void UsePayload(const std::vector<uint8_t>& payload) {
  if (payload.size() >= 4) ParseReplay(payload.data(), payload.size(), static_cast<uint32_t>((payload.size() - 4) / 8));
  if (payload.size() == ScoreTablePayloadSize) {
    ScoreRecordView records[ScoreRecordCount];
    UnpackScoreTable(payload.data(), records);
    for (const ScoreRecordView& r : records) {
      char path[64];
      ReplayPathOf(r.replayStamp, path);
      if (strlen(path) > 32) abort();
    }
  }
}

std::string ScratchPath() { return "/tmp/fuzz_sealed_" + std::to_string(getpid()) + ".zq"; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;

  // The input as a sealed image, at the payload size it implies and at others.
  if (size >= SealedOverhead) {
    const uint32_t n = static_cast<uint32_t>(size - SealedOverhead);
    std::vector<uint8_t> payload(n);
    if (UnsealImage(data, size, payload.data(), n) == SealedCheck::Passed) UsePayload(payload);
  }
  uint8_t small[8];
  if (UnsealImage(data, size, small, sizeof small) == SealedCheck::Passed && size != sizeof small + SealedOverhead)
    abort();

  // The same bytes as a file, through the checked read, with a payload size
  // taken from the input (the size check must come before any allocation).
  const std::string path = ScratchPath();
  if (FILE* f = fopen(path.c_str(), "wb")) {
    fwrite(data, 1, size, f);
    fclose(f);
    uint32_t claimed = size >= 4 ? Le32(data) : 0;
    std::vector<uint8_t> buffer(size >= SealedOverhead ? size - SealedOverhead : 0);
    ReadSealedFileChecked(path.c_str(), buffer.data(), static_cast<uint32_t>(buffer.size()));
    if (claimed > buffer.size()) {
      if (ReadSealedFileChecked(path.c_str(), nullptr, claimed) != SealedCheck::Size) abort();
    }
    unlink(path.c_str());
  }

  // The input as a replay payload: the count it implies, one more and one
  // fewer, and a count read from the input itself.
  if (size >= 4) {
    const uint32_t implied = static_cast<uint32_t>((size - 4) / 8);
    ParseReplay(data, size, implied);
    ParseReplay(data, size, implied + 1);
    if (implied > 0) ParseReplay(data, size, implied - 1);
    ParseReplay(data, size, Le32(data));
  }

  // Sealing the input as a payload gives an image that reads back to it.
  if (size >= 4) {
    const uint32_t seed = Le32(data) % (SealedMaxSeed + 1);
    std::vector<uint8_t> image(size + SealedOverhead);
    SealPayload(data, static_cast<uint32_t>(size), seed, image.data());
    std::vector<uint8_t> back(size);
    if (UnsealImage(image.data(), image.size(), back.data(), static_cast<uint32_t>(size)) != SealedCheck::Passed ||
        memcmp(back.data(), data, size) != 0)
      abort();
    UsePayload(back);
  }
  return 0;
}
