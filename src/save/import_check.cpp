// The checks of files offered for the save folder from outside.
#include "save/import_check.h"

#include <cstring>

#include "save/replay.h"
#include "save/save.h"

namespace {

// "r" STAMP ".zq": the stamp (1 to 19 digits, '_' or '-') into `stamp`.
bool ReplayName(const std::string& name, char stamp[20]) {
  // Four bytes of "r" and ".zq" around 1 to 19 stamp bytes: "r12_34.zq" (9 bytes) gives the stamp
  // "12_34".
  if (name.size() < 5 || name.size() > 23 || name[0] != 'r' || name.compare(name.size() - 3, 3, ".zq") != 0)
    return false;
  const std::string text = name.substr(1, name.size() - 4);
  for (char c : text)
    if (!((c >= '0' && c <= '9') || c == '_' || c == '-')) return false;
  // Zeroing first leaves at least the 20th byte 0, so the stamp is always terminated and padded,
  // ready for the 20-byte compare against the table's stamps.
  memset(stamp, 0, 20);
  memcpy(stamp, text.data(), text.size());
  return true;
}

// The payload size a sealed file of this name holds, or 0 for a replay
// (whose size its record gives) and for a name the game does not keep.
uint32_t PayloadSizeOf(const std::string& name) {
  if (name == "sd.zq") return ScoreTablePayloadSize;
  if (name == "cfg.zq") return 8;
  if (name == "lng.zq") return 4;
  return 0;
}

}  // namespace

const char* ImportRefusalName(ImportRefusal refusal) {
  switch (refusal) {
    case ImportRefusal::None:
      return "none";
    case ImportRefusal::Name:
      return "name";
    case ImportRefusal::Size:
      return "size";
    case ImportRefusal::Damaged:
      return "damaged";
    case ImportRefusal::Unnamed:
      return "unnamed";
    case ImportRefusal::Unplayable:
      return "unplayable";
  }
  // Reached only for a value outside the enum's members.
  return "?";
}

ImportVerdict CheckOfferedSaveFiles(const std::vector<OfferedSaveFile>& files) {
  ImportVerdict verdict;
  // Fills the shared verdict and returns a copy, so each refusal ends the check with the first
  // failing file's index; `check` stays empty unless given.
  auto refuse = [&verdict](size_t i, ImportRefusal refusal, const std::string& check = "") {
    verdict.refusal = refusal;
    verdict.file = i;
    verdict.check = check;
    return verdict;
  };
  // Names, sizes and the sealed files of fixed size first.
  ScoreRecordView table[ScoreRecordCount] = {};
  bool tableOffered = false;
  for (size_t i = 0; i < files.size(); ++i) {
    const OfferedSaveFile& file = files[i];
    char stamp[20];
    const uint32_t payloadSize = PayloadSizeOf(file.name);
    // Replays get only their name and size checked in this pass; their content needs the table,
    // which may come later in the set.
    if (payloadSize == 0) {
      if (!ReplayName(file.name, stamp)) return refuse(i, ImportRefusal::Name);
      const uint64_t largest = ReplayPayloadSize(ReplayMaxEvents) + SealedOverhead;
      // A replay must lie between the empty one and the largest, and the bytes beyond the empty
      // one's size must come in whole 8-byte steps.
      if (file.bytes.size() < ReplayPayloadSize(0) + SealedOverhead || file.bytes.size() > largest ||
          (file.bytes.size() - ReplayPayloadSize(0) - SealedOverhead) % 8 != 0)
        return refuse(i, ImportRefusal::Size);
      continue;
    }
    if (file.bytes.size() != uint64_t{payloadSize} + SealedOverhead) return refuse(i, ImportRefusal::Size);
    std::vector<uint8_t> payload(payloadSize);
    const SealedCheck check = UnsealImage(file.bytes.data(), file.bytes.size(), payload.data(), payloadSize);
    if (check != SealedCheck::Passed) return refuse(i, ImportRefusal::Damaged, SealedCheckName(check));
    // Each offered sd.zq overwrites `table`, so with several the last one names the replays.
    if (file.name == "sd.zq") {
      if (!UnpackScoreTable(payload.data(), table)) return refuse(i, ImportRefusal::Damaged, "stamp");
      tableOffered = true;
    }
  }
  // Replays against the table that will name them.
  if (!tableOffered) {
    uint8_t payload[ScoreTablePayloadSize];
    // A missing or failing stored table becomes all zeros, and a zero stamp matches nothing, so
    // every replay is then refused as Unnamed.
    if (ReadSealedFileChecked(ScoreTablePath, payload, sizeof payload) != SealedCheck::Passed ||
        !UnpackScoreTable(payload, table))
      memset(table, 0, sizeof table);
  }
  for (size_t i = 0; i < files.size(); ++i) {
    char stamp[20];
    // Every name passed the first pass, so this only sorts out the replays and fills `stamp`.
    if (PayloadSizeOf(files[i].name) != 0 || !ReplayName(files[i].name, stamp)) continue;
    const ScoreRecordView* record = nullptr;
    for (const ScoreRecordView& r : table)
      if (r.replayStamp[0] != 0 && strncmp(r.replayStamp, stamp, 20) == 0) record = &r;
    if (!record) return refuse(i, ImportRefusal::Unnamed);
    uint32_t seed = 0;
    RecordList events;
    std::string why;
    const bool playable = CheckReplayImage(files[i].bytes.data(), files[i].bytes.size(), record->replayEventCount,
                                           &seed, &events, &why);
    // The event list is cleared whether or not the replay passed.
    RecordListClear(&events);
    if (!playable) return refuse(i, ImportRefusal::Unplayable, why);
  }
  // Untouched: refusal None, file 0, check empty.
  return verdict;
}
