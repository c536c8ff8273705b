// A replay to share: one self-contained file holding a score record, its
// replay and the identity of the data set it was played on, so that another
// copy of the game can watch it, verify it or import it into its table, and
// refuse it when its own data set would play it differently.
//
// Layout, little-endian:
//   0   8  "QMREPLAY"
//   8   4  format (1)
//   12  4  the save files' data version
//   16  8  data set identity (DataSetIdentity)
//   24  4  score
//   28  20 stamp (as in the score table: digits, '_' and '-', NUL-ended)
//   48  4  event count
//   52  .. the replay file's payload: seed, then each event's frame and mask
//           (4 + 8 * count bytes)
//   end 8  FNV-1a (64 bits) of every byte before it
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "save/save.h"

constexpr const char* SharedReplayExtension = ".qmreplay";
constexpr uint32_t SharedReplayFormat = 1;
constexpr uint32_t SharedReplayHeaderSize = 52;
constexpr uint32_t SharedReplayTrailerSize = 8;

struct SharedReplay {
  uint64_t dataSetId = 0;
  ScoreRecordView record = {};
  std::vector<uint8_t> payload;  // the replay file's payload, 4 + 8 * record.replayEventCount bytes
};

// Why a shared replay's bytes were refused.
enum class SharedReplayCheck { Passed, Size, Magic, Format, Sum, Version, Stamp, Events };
// "passed", "size", "not a replay file", "format", "sum", "version", "stamp", "events".
const char* SharedReplayCheckName(SharedReplayCheck check);

// The file's bytes.
std::vector<uint8_t> PackSharedReplay(const SharedReplay& shared);
// Checks and unpacks `size` bytes; `out` is filled only when every check
// passes (events included: the payload plays as a replay file would).
SharedReplayCheck UnpackSharedReplay(const uint8_t* bytes, uint64_t size, SharedReplay* out);
// Reads and unpacks the file at `path` (a regular file, at most the size the
// largest replay makes). *why gets the reason of a refusal as one phrase.
bool ReadSharedReplay(const char* path, SharedReplay* out, std::string* why);

// What the data set that is open decides play with: every stage and trial
// file, the key tables, the novel scripts and the staff roll, read through
// the data files (archive or tree), named, sized and hashed. Two data sets
// with the same identity play every replay alike.
uint64_t DataSetIdentity();
// The identity as 16 lower-case hex digits.
std::string DataSetIdentityText(uint64_t identity);

// The shared file of a score table line of the save folder under the current
// folder, with the identity of the open data set. False with *why when the
// line is empty or its replay file fails a check.
bool SharedReplayOfRecord(const ScoreRecordView& record, SharedReplay* out, std::string* why);
