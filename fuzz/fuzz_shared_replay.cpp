// Fuzzes the reader of replay files to share (a score record, its replay and
// a data set's identity in one file) with arbitrary bytes: nothing may read
// or write out of bounds or allocate more than the input holds, a refusal
// leaves the output as it was, and what passes packs back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "save/shared_replay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (4u << 20)) return 0;
  SharedReplay shared;
  shared.dataSetId = 7;
  const SharedReplayCheck check = UnpackSharedReplay(data, size, &shared);
  if (check != SharedReplayCheck::Passed) {
    if (shared.dataSetId != 7 || !shared.payload.empty()) abort();
    return 0;
  }
  if (shared.payload.size() != 4 + 8 * static_cast<size_t>(shared.record.replayEventCount)) abort();
  const std::vector<uint8_t> back = PackSharedReplay(shared);
  if (back.size() != size || memcmp(back.data(), data, size) != 0) abort();
  return 0;
}
