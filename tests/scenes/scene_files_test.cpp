// The novel script, roll timing and music list readers on small files: what
// they keep, and that every bad command or value is skipped or clamped with
// one line on standard error naming the file (and, for scripts, the line).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "media/media.h"
#include "scenes/scene_files.h"
#include "scenes/score_pieces.h"
#include "support/test_support.h"

namespace {

class SceneFiles : public qmtest::MediaTest {
 protected:
  // The tests write x.txt, roll.txt and listen.txt through this directory and then hand only those
  // bare names to the readers.
  qmtest::ScratchDir dir{true};
};

// Walks the script's linked records from head to the null end and copies each node's bytes into a
// NovelCommand, so the result keeps the linked order; this relies on each node's data holding a
// whole NovelCommand.
std::vector<NovelCommand> Commands(const NovelScript& script) {
  std::vector<NovelCommand> out;
  for (RecordNode* node = script.commands.head; node; node = node->next) {
    NovelCommand c;
    memcpy(&c, node->data, sizeof c);
    out.push_back(c);
  }
  return out;
}

// "b:path" or "m:N" per kept command.
std::string Describe(const std::vector<NovelCommand>& commands) {
  std::string s;
  for (const NovelCommand& c : commands) {
    if (!s.empty()) s += ' ';
    // Any letter other than 'b' is written as m with its strip, so a command b with path
    // data/x.jpg followed by m with strip 1 gives "b:data/x.jpg m:1".
    s += c.letter == 'b' ? "b:" + std::string(c.path) : "m:" + std::to_string(c.strip);
  }
  return s;
}

// Counts newline characters, so each stderr message counts as one line only when it ends in a
// newline: "a\nb\n" gives 2.
int Lines(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

TEST_F(SceneFiles, NovelScripts) {
  // "data/res/novel/" is 15 bytes, so 17 x's go one byte past the 31-byte limit named in the
  // expected message, and 16 x's fill it exactly.
  const std::string longPath = "data/res/novel/" + std::string(17, 'x');     // 32 bytes
  const std::string longestPath = "data/res/novel/" + std::string(16, 'x');  // 31 bytes
  // A script's first line gives the command count, then the strip count; with 2 strips only m 0 is
  // kept, and m 2 and m -1 are each reported with their own line number.
  struct Case {
    const char* name;
    std::string text;
    std::string kept;
    std::vector<std::string> messages;  // each must appear in its own line
  } cases[] = {
      {"shipped form", "3 2\nb data/res/novel/nvdusk.jpg\nm 0\nm 1\n", "b:data/res/novel/nvdusk.jpg m:0 m:1", {}},
      {"commas and glued arguments", "2,1,m,0,b,0", "m:0 b:0", {}},
      {"letter glued to its argument", "3 2\nm1\nb0\nbdata/x.jpg", "m:1 b:0 b:data/x.jpg", {}},
      {"31-byte path kept", "1 0\nb " + longestPath + "\n", "b:" + longestPath, {}},
      {"no commands", "0 7\n", "", {}},
      {"strip outside the picture", "3 2\nm 0\nm 2\nm -1\n", "m:0", {"x.txt:3: strip 2", "x.txt:4: strip -1"}},
      {"path too long", "2 1\nb " + longPath + "\nm 0\n", "m:0", {"x.txt:2: command 'b': token longer than 31"}},
      {"unknown command", "3 1\nm 0\n\nq m 0\n", "m:0 m:0", {"x.txt:4: unknown command 'q'"}},
      {"fewer commands than counted", "4 1\nm 0\n", "m:0", {"x.txt:2: the script ends after 1 of its 4"}},
      {"argument missing at the end", "2 1\nm 0\nm", "m:0", {"x.txt:3: command 'm' without its argument"}},
      {"negative counts", "-1 -5\nm 0\n", "", {"x.txt:1: command count -1", "x.txt:1: strip count -5"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case rewrites the same file, and stderr is captured only around the read, so only the
    // reader's own messages are counted.
    dir.Write("x.txt", c.text);
    NovelScript script;
    testing::internal::CaptureStderr();
    // The reader returns true even when it skips commands; false is kept for a missing file, as
    // the next test shows.
    EXPECT_TRUE(ReadNovelScript("x.txt", &script));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Describe(Commands(script)), c.kept);
    EXPECT_EQ(Lines(err), static_cast<int>(c.messages.size())) << err;
    for (const std::string& m : c.messages) EXPECT_NE(err.find(m), std::string::npos) << m << "\n" << err;
    FreeNovelScript(&script);
    // Freeing must leave the command list empty, so a freed script reads as one with no commands.
    EXPECT_EQ(script.commands.count, 0);
  }
}

TEST_F(SceneFiles, MissingScriptIsEmpty) {
  NovelScript script;
  testing::internal::CaptureStderr();
  // A missing file gives false, exactly one stderr line and no commands.
  EXPECT_FALSE(ReadNovelScript("data/res/game/none.txt", &script));
  EXPECT_EQ(Lines(testing::internal::GetCapturedStderr()), 1);
  EXPECT_EQ(script.commands.count, 0);
}

// Hold and length are clamped up to 0, and scroll is clamped into 1..MaxRollFrames; each clamp
// writes one line. For example, "-3 -20 99" gives 0, 1, 99 with two messages.
TEST_F(SceneFiles, RollTiming) {
  struct Case {
    const char* text;
    int32_t hold, scroll, length;
    int messages;
  } cases[] = {
      {"90 1800 99\n", 90, 1800, 99, 0},
      {"0,1,0", 0, 1, 0, 0},
      {"5 0 99", 5, 1, 99, 1},
      {"-3 -20 99", 0, 1, 99, 2},
      {"5 999999999 -7", 5, MaxRollFrames, 0, 2},
      {"", 0, 1, 0, 1},  // every number reads as 0: the scroll is clamped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    dir.Write("roll.txt", c.text);
    RollTiming t;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(ReadRollTiming("roll.txt", &t));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(t.holdFrames, c.hold);
    EXPECT_EQ(t.scrollFrames, c.scroll);
    EXPECT_EQ(t.rollLength, c.length);
    EXPECT_EQ(Lines(err), c.messages) << err;
    if (c.messages > 0) {
      EXPECT_NE(err.find("roll.txt"), std::string::npos);
    }
  }
  RollTiming shipped;
  // A default-constructed RollTiming carries the shipped values, and the distance is compared
  // exactly as a float.
  EXPECT_EQ(RollDistance(shipped), 2480.0f);  // 99: the roll's height plus the screen's
}

TEST_F(SceneFiles, MusicLists) {
  // 9 bytes of "data/res/", 23 x's and 4 of ".ogg" make 36, too long to keep.
  const std::string tooLong = "data/res/" + std::string(23, 'x') + ".ogg";  // 36 bytes
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> kept;
    int messages;
  } cases[] = {
      {"shipped form", "2\ndata/res/a.ogg\ndata/res/b.ogg\n", {"data/res/a.ogg", "data/res/b.ogg"}, 0},
      {"more entries counted than listed", "5\ndata/res/a.ogg\n", {"data/res/a.ogg"}, 1},
      {"zero pieces", "0\ndata/res/a.ogg\n", {}, 1},
      {"negative count", "-2\n", {}, 1},
      {"path too long", "2\n" + tooLong + "\ndata/res/b.ogg\n", {"data/res/b.ogg"}, 1},
      {"count past the limit", "99999\ndata/res/a.ogg\n", {"data/res/a.ogg"}, 2},
  };
  // A count above the lines given keeps what is listed with one message; a count past the limit
  // also costs a second message.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.Write("listen.txt", c.text);
    MusicList list;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(ReadMusicList("listen.txt", &list));
    const std::string err = testing::internal::GetCapturedStderr();
    std::vector<std::string> kept;
    for (int32_t i = 0; i < list.count; ++i) kept.push_back(list.paths[i]);
    EXPECT_EQ(kept, c.kept);
    EXPECT_EQ(Lines(err), c.messages) << err;
    // Truncating to 0 must drop the count, and freeing must null the paths, so a freed list cannot
    // be read again.
    TruncateMusicList(&list, 0);
    EXPECT_EQ(list.count, 0);
    FreeMusicList(&list);
    EXPECT_EQ(list.paths, nullptr);
  }
}

// The score browser's date: a stamp as each language writes a date, and
// nothing for what is not a stamp (an empty line, a damaged record).
TEST(ScoreDate, StampsAsDatesInBothLanguages) {
  // Seconds are dropped; the first language writes month and day without leading zeros, and the
  // second keeps them. Any stamp missing a field, using another separator or holding a non-digit
  // gives an empty string and 0.
  struct Case {
    const char* stamp;
    const char* first;   // the first language's date ('Y', 'M', 'D': year, month, day)
    const char* second;  // the second language's
  } const cases[] = {
      {"2026_01_31_18_05_09", "2026Y1M31D 18:05", "2026-01-31 18:05"},
      {"2026_12_01_00_00_00", "2026Y12M1D 00:00", "2026-12-01 00:00"},
      {"1999_10_10_09_59_59", "1999Y10M10D 09:59", "1999-10-10 09:59"},
      {"", "", ""},
      {"2026_01_31_18_05", "", ""},
      {"2026-01-31_18_05_09", "", ""},
      {"2026_01_3x_18_05_09", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stamp);
    char stamp[24] = {};
    // Copying into a zeroed buffer one byte short of its size keeps the stamp NUL-terminated.
    strncpy(stamp, c.stamp, sizeof stamp - 1);
    char out[24];
    // The return value is the length written, so an empty result returns 0.
    EXPECT_EQ(FormatStampDate(stamp, true, out, sizeof out), static_cast<int>(strlen(c.first)));
    EXPECT_STREQ(out, c.first);
    EXPECT_EQ(FormatStampDate(stamp, false, out, sizeof out), static_cast<int>(strlen(c.second)));
    EXPECT_STREQ(out, c.second);
  }
  // "2026-01-31 18:05" needs 17 bytes with its terminator, more than 8, so the call returns 0 and
  // overwrites the "x" with an empty string.
  char small[8] = "x";
  EXPECT_EQ(FormatStampDate("2026_01_31_18_05_09", false, small, sizeof small), 0);
  EXPECT_STREQ(small, "");
}

}  // namespace
