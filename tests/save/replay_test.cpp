// Replay files: what a recording stores, what playback takes from it, and
// how damaged or crafted replays are refused.
#include <sys/stat.h>

#include <filesystem>

#include "platform/headless/headless.h"
#include "save/save_fixture.h"
#include "shell/input.h"
#include "shell/shell.h"
#include "stage/run.h"

namespace fs = std::filesystem;
using namespace savetest;

namespace {

// Walks the list from head through next, copying each node's data as one ReplayEvent.
std::vector<ReplayEvent> Events(RecordList* list) {
  std::vector<ReplayEvent> events;
  for (RecordNode* n = list->head; n; n = n->next) events.push_back(*static_cast<ReplayEvent*>(n->data));
  return events;
}

// A 4-byte little-endian seed, then 8 bytes per event (frame, then button mask). Two events give
// 20 bytes, with the second frame at offset 12.
Bytes Payload(uint32_t seed, const std::vector<std::pair<uint32_t, uint32_t>>& events) {
  Bytes p(4 + 8 * events.size());
  PutLe32(p.data(), seed);
  for (size_t k = 0; k < events.size(); ++k) {
    PutLe32(p.data() + 4 + 8 * k, events[k].first);
    PutLe32(p.data() + 8 + 8 * k, events[k].second);
  }
  return p;
}

// The count must match the payload length exactly. Frames must strictly rise, so equal frames are
// refused. Masks may use only the six low bits (0x3F passes, 0x40 fails). Frames must stay below
// ReplayMaxFrames, and counts at or below ReplayMaxEvents. A count of 0xFFFFFFFF is refused on
// size.
TEST(ReplayPayload, ParsingRefusesWhatNoRecordingMakes) {
  struct Case {
    const char* name;
    Bytes payload;
    uint32_t count;
    ReplayCheck check;
  } cases[] = {
      {"seed alone", Payload(77, {}), 0, ReplayCheck::Passed},
      {"a button held from frame 10 to 14", Payload(77, {{10, 1u << ButtonOk}, {15, 0}}), 2, ReplayCheck::Passed},
      {"first event at frame 0, all six buttons", Payload(77, {{0, 0x3F}, {1, 0}}), 2, ReplayCheck::Passed},
      {"count says more", Payload(77, {{10, 1}}), 2, ReplayCheck::Size},
      {"count says less", Payload(77, {{10, 1}, {11, 0}}), 1, ReplayCheck::Size},
      {"count beyond any file", Payload(77, {}), 0xFFFFFFFFu, ReplayCheck::Size},
      {"truncated seed", Bytes{1, 2, 3}, 0, ReplayCheck::Size},
      {"two events on one frame", Payload(77, {{10, 1}, {10, 0}}), 2, ReplayCheck::EventOrder},
      {"frames going back", Payload(77, {{10, 1}, {20, 0}, {15, 2}}), 3, ReplayCheck::EventOrder},
      {"a seventh button", Payload(77, {{10, 0x40}}), 1, ReplayCheck::EventMask},
      {"the top bit", Payload(77, {{10, 1}, {12, 0x80000000u}}), 2, ReplayCheck::EventMask},
      {"an event on the last frame a game records", Payload(77, {{ReplayMaxFrames - 1, 1}}), 1, ReplayCheck::Passed},
      {"an event past it", Payload(77, {{10, 1}, {ReplayMaxFrames, 0}}), 2, ReplayCheck::EventFrame},
      {"an event at frame 0xFFFF0000", Payload(77, {{0xFFFF0000u, 1}}), 1, ReplayCheck::EventFrame},
      {"more events than a game records", Payload(77, {}), ReplayMaxEvents + 1, ReplayCheck::Size},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordList list;
    uint32_t seed = 0;
    EXPECT_EQ(ParseReplayPayload(c.payload.data(), c.payload.size(), c.count, &seed, &list), c.check);
    // A passing payload packs back to the same bytes, so parsing and packing are exact inverses
    // for it.
    if (c.check == ReplayCheck::Passed) {
      EXPECT_EQ(seed, 77u);
      EXPECT_EQ(list.count, static_cast<int32_t>(c.count));
      EXPECT_EQ(list.cursor, list.head) << "the read position is on the first event";
      Bytes back(c.payload.size());
      PackReplayPayload(seed, &list, back.data());
      EXPECT_EQ(back, c.payload);
    } else {
      // A refused payload leaves no events in the list, even where some events before the bad one
      // read well.
      EXPECT_EQ(list.count, 0);
      EXPECT_EQ(list.head, nullptr);
    }
    // Cleared on every case, passed or refused, since the list holds allocated nodes.
    RecordListClear(&list);
  }
}

TEST_F(SaveTest, ARecordedGamePlaysBackFromItsFile) {
  LoadScoreTable();
  for (uint32_t events : {0u, 1u, 40u}) {
    SCOPED_TRACE(events);
    // Emptying data/sd and reloading gives each round an empty table, so the game takes place 0.
    for (const auto& entry : fs::directory_iterator("data/sd")) fs::remove(entry.path());
    LoadScoreTable();
    PlayGame(1772600767 + events, 5, events);
    const uint32_t seed = stageRun.gameRandomState;
    EXPECT_LE(seed, SealedMaxSeed);
    const ScoreRecordView record = GetScoreRecord(0);
    ASSERT_EQ(record.replayEventCount, events);
    char path[64];
    ReplayPathOf(record.replayStamp, path);
    // The file size is payload plus seal overhead: 4 + 8 per event, plus 76. Forty events give 400
    // bytes.
    EXPECT_EQ(qmtest::ReadFileBytes(path).size(), 80u + 8 * events);

    // Both values are spoiled first, so the checks below show that playback copies the seed into
    // the game's random state and clears the held buttons.
    stageRun.gameRandomState = 0;
    inputState.lastButtonMask = 5;
    LoadReplayForPlayback(path, record.replayEventCount, false);
    EXPECT_TRUE(replayState.playing);
    EXPECT_EQ(replayState.seed, seed);
    EXPECT_EQ(stageRun.gameRandomState, seed);
    EXPECT_EQ(replayState.frame, 0u);
    EXPECT_EQ(inputState.lastButtonMask, 0u);
    const auto played = Events(&replayState.events);
    ASSERT_EQ(played.size(), events);
    for (uint32_t e = 0; e < events; ++e) {
      // The events PlayGame appended: frame 7e+1, mask 0x11 on even e and 0 on odd.
      EXPECT_EQ(played[e].frame, 7 * e + 1);
      EXPECT_EQ(played[e].buttonMask, e % 2 ? 0u : 0x11u);
    }
    // Ending playback also clears a pending abort request and empties the event list.
    shellState.replayAbortRequested = true;
    EndReplayPlayback();
    EXPECT_FALSE(replayState.playing);
    EXPECT_FALSE(shellState.replayAbortRequested);
    EXPECT_EQ(replayState.events.count, 0);
  }
}

// The seed follows the clock to the second. Two starts within one second give the same seed; after
// 1000 ms it differs, and each start also seeds the game's random state.
TEST_F(SaveTest, RecordingsStartedInTheSameSecondShareTheirSeed) {
  StartReplayRecording("data/sd/rx.zq");
  const uint32_t first = replayState.seed;
  StartReplayRecording("data/sd/rx.zq");
  EXPECT_EQ(replayState.seed, first);
  headless::AdvanceMs(1000);
  StartReplayRecording("data/sd/rx.zq");
  EXPECT_NE(replayState.seed, first);
  EXPECT_EQ(stageRun.gameRandomState, replayState.seed);
  DiscardReplayRecording();
  EXPECT_FALSE(replayState.recording);
}

// A replay that does not match its record, or that no recording could have
// made, is not played: one line names the file and the check, nothing stays
// loaded and the program goes on.
TEST(ReplayRefused, ABadReplayIsOneLineAndNothingLoaded) {
  // A scratch folder of its own with data/sd and a reset headless clock, since this test uses no
  // SaveTest fixture.
  qmtest::ScratchDir dir(true);
  fs::create_directories("data/sd");
  headless::Reset(1000);
  auto seal = [](const char* path, const Bytes& payload) {
    ASSERT_TRUE(WriteSealedFile(path, payload.data(), static_cast<uint32_t>(payload.size())));
  };
  // A valid two-event replay, used below with wrong counts. The next three break one rule each:
  // frames 10 then 9, mask 0x100, and frame 0xFFFF0000.
  seal("data/sd/r2.zq", Payload(9, {{10, 1}, {15, 0}}));
  seal("data/sd/rorder.zq", Payload(9, {{10, 1}, {9, 0}}));
  seal("data/sd/rmask.zq", Payload(9, {{10, 0x100}}));
  seal("data/sd/rframe.zq", Payload(9, {{0xFFFF0000u, 1}}));
  // A FIFO, which would block a plain open for reading with no writer, and a link to a missing
  // file both count as failing "open".
  ASSERT_EQ(mkfifo("data/sd/rfifo.zq", 0644), 0);
  fs::create_symlink("data/sd/rgone.zq", "data/sd/rdangling.zq");
  struct Case {
    const char* path;
    uint32_t count;
    const char* check;
  } cases[] = {
      {"data/sd/rmissing.zq", 0, "open"},
      {"data/sd/r2.zq", 3, "size"},
      {"data/sd/r2.zq", 1, "size"},
      {"data/sd/r2.zq", 0xFFFFFFFFu, "size"},
      {"data/sd/rorder.zq", 2, "event order"},
      {"data/sd/rmask.zq", 1, "event mask"},
      {"data/sd/rframe.zq", 1, "event frame"},
      {"data/sd/r2.zq", ReplayMaxEvents + 1, "size"},
      {"data/sd/rfifo.zq", 0, "open"},
      {"data/sd/rdangling.zq", 0, "open"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.count));
    const std::string message =
        std::string("quillmarsh: ") + c.path + ": check failed: " + c.check + "; the replay cannot be played\n";
    ::testing::internal::CaptureStderr();
    // Each refusal returns false, writes exactly one line, and leaves nothing playing, no events
    // and labelSheet at -1.
    EXPECT_FALSE(LoadReplayForPlayback(c.path, c.count, false));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), message);
    EXPECT_FALSE(replayState.playing);
    EXPECT_EQ(replayState.events.count, 0);
    EXPECT_EQ(replayState.labelSheet, -1);
  }
}

}  // namespace
