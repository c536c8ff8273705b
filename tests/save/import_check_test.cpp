// Files offered for the save folder from outside (the web page's import) are
// checked as the game would read them, as one set, before any is stored.
#include <filesystem>

#include "save/import_check.h"
#include "save/save_fixture.h"

namespace fs = std::filesystem;
using namespace savetest;

namespace {

TEST_F(SaveTest, OfferedSaveFilesAreCheckedAsTheGameReadsThem) {
  // What a game folder holds: a table of two records with their replays,
  // settings and a language; kept aside as the files a player would offer.
  InstallTable({{50, "2026_01_01_00_00_01", 2}, {40, "2026_01_01_00_00_02", 3}});
  uint8_t settings[8] = {6, 0, 0, 0, 7, 0, 0, 0}, language[4] = {1, 0, 0, 0};
  ASSERT_TRUE(WriteSealedFile(SettingsPath, settings, 8));
  ASSERT_TRUE(WriteSealedFile(LanguagePath, language, 4));
  std::map<std::string, Bytes> good = Snapshot();
  ASSERT_EQ(good.size(), 5u);
  auto offered = [&good](const std::string& name) { return OfferedSaveFile{name, good.at(name)}; };
  const OfferedSaveFile table = offered("sd.zq"), replay1 = offered("r2026_01_01_00_00_01.zq"),
                        replay2 = offered("r2026_01_01_00_00_02.zq"), cfg = offered("cfg.zq"),
                        lng = offered("lng.zq");
  auto cut = [](OfferedSaveFile f, size_t size) {
    f.bytes.resize(size);
    return f;
  };
  auto flipped = [](OfferedSaveFile f, size_t at) {
    f.bytes[at] ^= 0x10;
    return f;
  };
  auto renamed = [](OfferedSaveFile f, const std::string& name) {
    f.name = name;
    return f;
  };
  // A table of two records whose second names a replay of 9 events.
  ScoreRecordView views[ScoreRecordCount] = {{50, "2026_01_01_00_00_01", 2}, {40, "2026_01_01_00_00_02", 9}};
  uint8_t payload[ScoreTablePayloadSize];
  PackScoreTable(views, payload);
  ASSERT_TRUE(WriteSealedFile("data/other.zq", payload, sizeof payload));
  const OfferedSaveFile otherTable{"sd.zq", qmtest::ReadFileBytes("data/other.zq")};
  // A table whose stamp would name a file elsewhere.
  memcpy(views[1].replayStamp, "../../x\0", 8);
  PackScoreTable(views, payload);
  ASSERT_TRUE(WriteSealedFile("data/bad.zq", payload, sizeof payload));
  const OfferedSaveFile badStamp{"sd.zq", qmtest::ReadFileBytes("data/bad.zq")};

  struct Case {
    const char* name;
    std::vector<OfferedSaveFile> files;
    ImportRefusal refusal;
    size_t file;
    const char* check;
  } cases[] = {
      {"a whole folder", {table, replay1, replay2, cfg, lng}, ImportRefusal::None, 0, ""},
      {"replays the stored table names", {replay2, replay1}, ImportRefusal::None, 0, ""},
      {"a table cut to 100 bytes", {cut(table, 100)}, ImportRefusal::Size, 0, ""},
      {"random bytes as a table", {OfferedSaveFile{"sd.zq", Bytes(216, 0x5A)}}, ImportRefusal::Damaged, 0, "sum"},
      {"a flipped bit in the settings", {table, flipped(cfg, 3)}, ImportRefusal::Damaged, 1, "sum"},
      {"a damaged language", {flipped(lng, 70)}, ImportRefusal::Damaged, 0, "sum"},
      {"a table of 1,000 records", {OfferedSaveFile{"sd.zq", Bytes(28000 + 76, 0)}}, ImportRefusal::Size, 0, ""},
      {"a table's bad stamp", {badStamp}, ImportRefusal::Damaged, 0, "stamp"},
      {"a second download's name", {renamed(table, "sd (1).zq")}, ImportRefusal::Name, 0, ""},
      {"a name of no file of the game", {renamed(cfg, "notes.zq")}, ImportRefusal::Name, 0, ""},
      {"a replay named elsewhere", {renamed(replay1, "r../x.zq")}, ImportRefusal::Name, 0, ""},
      {"a replay of 5 MB", {renamed(OfferedSaveFile{"", Bytes(5 << 20, 0)}, "r2026_01_01_00_00_01.zq")},
       ImportRefusal::Size, 0, ""},
      {"a replay no record names", {table, renamed(replay1, "r2026_01_01_00_00_09.zq")}, ImportRefusal::Unnamed, 1,
       ""},
      {"a replay the offered table sizes otherwise", {otherTable, replay2}, ImportRefusal::Unplayable, 1, "size"},
      {"a replay cut short", {cut(replay2, replay2.bytes.size() - 8)}, ImportRefusal::Unplayable, 0, "size"},
      {"a replay with a flipped bit", {table, flipped(replay2, 6)}, ImportRefusal::Unplayable, 1, "sum"},
      {"one bad file among good ones", {replay1, cfg, cut(lng, 79), table}, ImportRefusal::Size, 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ImportVerdict verdict = CheckOfferedSaveFiles(c.files);
    EXPECT_STREQ(ImportRefusalName(verdict.refusal), ImportRefusalName(c.refusal));
    if (c.refusal == ImportRefusal::None) continue;
    EXPECT_EQ(verdict.file, c.file);
    EXPECT_EQ(verdict.check, c.check);
  }
  EXPECT_EQ(Snapshot(), good) << "checking stores nothing";
  // Without a stored table, a replay alone is named by nobody.
  fs::remove(ScoreTablePath);
  EXPECT_EQ(CheckOfferedSaveFiles({replay1}).refusal, ImportRefusal::Unnamed);
  EXPECT_EQ(CheckOfferedSaveFiles({replay1, table}).refusal, ImportRefusal::None);
}

}  // namespace
