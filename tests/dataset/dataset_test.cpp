// The built data set (the run folder's data/res/ and data.zq) against the
// list of every file the game reads, content/MANIFEST.txt: each file is
// there, each picture holds every cell cut from it, the text files follow
// the game's formats and lead only to files that exist, the sounds and
// pictures load through the game's own loaders, and the archive holds
// exactly the built tree.
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "media/file/archive_format.h"
#include "media/media.h"
#include "media/sound/sound_internal.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

const std::string RunDir = QM_RUN_DIR;
const std::string ManifestPath = std::string(QM_SOURCE_DIR) + "/content/MANIFEST.txt";
// The data marker: the save format's data version (1) plus the data set's
// fixed offset.
constexpr uint32_t MarkerValue = 0x514D0001u;

bool DataSetBuilt() { return fs::exists(RunDir + "/data/res/zirid.als"); }

#define REQUIRE_DATA_SET()                                                                                             \
  if (!DataSetBuilt()) GTEST_SKIP() << "the data set was not built (QM_BUILD_DATA is OFF)"

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// ---- The game's text reading rules: NUL, CR, LF, space and comma separate. --

bool IsSeparator(char c) { return c == 0 || c == '\r' || c == '\n' || c == ' ' || c == ','; }

class TextReader {
 public:
  explicit TextReader(std::string bytes) : s_(std::move(bytes)) {}
  std::string Token() {
    while (pos_ < s_.size() && IsSeparator(s_[pos_])) ++pos_;
    size_t start = pos_;
    while (pos_ < s_.size() && !IsSeparator(s_[pos_])) ++pos_;
    return s_.substr(start, pos_ - start);
  }
  // Number tokens convert like atoi: sign and leading digits.
  long Number() { return strtol(Token().c_str(), nullptr, 10); }
  // The next content byte, or 0 at the end.
  char Cell() {
    while (pos_ < s_.size() && IsSeparator(s_[pos_])) ++pos_;
    return pos_ < s_.size() ? s_[pos_++] : 0;
  }
  bool AtEnd() {
    size_t p = pos_;
    while (p < s_.size() && IsSeparator(s_[p])) ++p;
    return p >= s_.size();
  }
  // The longest token of the whole file.
  size_t LongestToken() const {
    size_t best = 0, run = 0;
    for (char c : s_) {
      run = IsSeparator(c) ? 0 : run + 1;
      best = std::max(best, run);
    }
    return best;
  }

 private:
  std::string s_;
  size_t pos_ = 0;
};

std::string ResPath(const std::string& path) { return RunDir + "/" + path; }

// ---- Manifest ------------------------------------------------------------------

struct ManifestEntry {
  std::string kind, path;
  std::vector<std::string> checks;
  int line = 0;
};

std::vector<ManifestEntry> LoadManifest() {
  std::vector<ManifestEntry> out;
  std::istringstream in(Slurp(ManifestPath));
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    ++n;
    std::istringstream ls(line);
    ManifestEntry e;
    if (!(ls >> e.kind) || e.kind[0] == '#') continue;
    ls >> e.path;
    std::string c;
    while (ls >> c) e.checks.push_back(c);
    e.line = n;
    out.push_back(e);
  }
  return out;
}

std::vector<ManifestEntry> EntriesOfKind(const std::string& kind) {
  std::vector<ManifestEntry> out;
  for (auto& e : LoadManifest())
    if (e.kind == kind) out.push_back(e);
  return out;
}

// Files that the listed files name in turn: trial patterns and the novel
// scripts' backgrounds.
std::vector<std::string> NamedByDataFiles() {
  std::vector<std::string> out;
  for (auto& e : EntriesOfKind("patterncount")) {
    TextReader r(Slurp(ResPath(e.path)));
    long n = r.Number();
    for (long k = 0; k < n && k < 1000; ++k) out.push_back("data/res/game/sx" + std::to_string(k) + ".txt");
  }
  for (auto& e : EntriesOfKind("script")) {
    TextReader r(Slurp(ResPath(e.path)));
    long k = r.Number();
    r.Number();
    for (long i = 0; i < k && !r.AtEnd(); ++i) {
      char c = r.Cell();
      if (c == 'b') {
        std::string p = r.Token();
        if (!p.empty() && p[0] != '0') out.push_back(p);
      } else if (c == 'm') {
        r.Token();
      }
    }
  }
  return out;
}

std::set<std::string> BuiltTree() {
  std::set<std::string> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(RunDir + "/data/res", ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    if (it->is_regular_file()) files.insert("data/" + fs::relative(it->path(), RunDir + "/data").generic_string());
  return files;
}

// ---- Pictures ------------------------------------------------------------------

struct Picture {
  int w = 0, h = 0;
  std::vector<uint8_t> rgba;  // straight alpha; JPEG pixels are opaque
  bool Visible(int x, int y) const {
    const uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
    bool magenta = p[0] == 255 && p[1] == 0 && p[2] == 255;
    return p[3] != 0 && !magenta;
  }
};

bool DecodePng(const std::string& path, Picture* pic) {
  png_image image;
  memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGBA;
  pic->w = static_cast<int>(image.width);
  pic->h = static_cast<int>(image.height);
  pic->rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pic->rgba.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  return true;
}

bool DecodeJpeg(const std::string& path, Picture* pic) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return false;
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, f);
  bool ok = jpeg_read_header(&cinfo, TRUE) == JPEG_HEADER_OK;
  if (ok) {
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    pic->w = static_cast<int>(cinfo.output_width);
    pic->h = static_cast<int>(cinfo.output_height);
    pic->rgba.assign(static_cast<size_t>(pic->w) * pic->h * 4, 255);
    std::vector<uint8_t> row(static_cast<size_t>(pic->w) * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
      size_t y = cinfo.output_scanline;
      JSAMPROW rp = row.data();
      jpeg_read_scanlines(&cinfo, &rp, 1);
      for (int x = 0; x < pic->w; ++x)
        for (int c = 0; c < 3; ++c) pic->rgba[(y * pic->w + x) * 4 + c] = row[x * 3 + c];
    }
    jpeg_finish_decompress(&cinfo);
  }
  jpeg_destroy_decompress(&cinfo);
  fclose(f);
  return ok;
}

struct Rect {
  int x, y, w, h;
  std::string what;
};

std::vector<int> Numbers(const std::string& csv) {
  std::vector<int> v;
  std::stringstream s(csv);
  std::string part;
  while (std::getline(s, part, ',')) v.push_back(atoi(part.c_str()));
  return v;
}

// The largest strip count of the novel scripts, and the music list's count.
long NovelStripCount() {
  long most = 0;
  for (auto& e : EntriesOfKind("script")) {
    TextReader r(Slurp(ResPath(e.path)));
    r.Number();
    most = std::max(most, r.Number());
  }
  return most;
}

long MusicCount() {
  for (auto& e : EntriesOfKind("musiclist")) return TextReader(Slurp(ResPath(e.path))).Number();
  return 0;
}

std::map<char, long> ReadKeyTable(const std::string& path, long* count) {
  TextReader r(Slurp(ResPath(path)));
  *count = r.Number();
  std::map<char, long> table;
  for (long i = 0; i < *count && !r.AtEnd(); ++i) {
    char c = r.Cell();
    table[c] = r.Number();
  }
  return table;
}

struct EnemyRecord {
  char c;
  long frame, col, row;
};

std::vector<EnemyRecord> ReadEnemyList() {
  TextReader r(Slurp(ResPath("data/res/game/grpenemy.txt")));
  long m = r.Number();
  std::vector<EnemyRecord> out;
  for (long i = 0; i < m && !r.AtEnd(); ++i) {
    EnemyRecord e;
    e.c = r.Cell();
    e.frame = r.Number();
    e.col = r.Number();
    e.row = r.Number();
    out.push_back(e);
  }
  return out;
}

std::vector<Rect> CellsOf(const ManifestEntry& e) {
  std::vector<Rect> cells;
  for (const std::string& c : e.checks) {
    std::string key = c.substr(0, c.find('='));
    std::string value = c.find('=') == std::string::npos ? "" : c.substr(c.find('=') + 1);
    std::vector<int> v = Numbers(value);
    if (key == "cell" && v.size() == 4) {
      cells.push_back({v[0], v[1], v[2], v[3], c});
    } else if (key == "grid" && v.size() == 6) {
      for (int j = 0; j < v[5]; ++j)
        for (int i = 0; i < v[4]; ++i) cells.push_back({v[0] + i * v[2], v[1] + j * v[3], v[2], v[3], c});
    } else if (key == "strips" && v.size() >= 3) {
      std::string from = value.substr(value.rfind(',') + 1);
      long n = from == "novel" ? NovelStripCount() : MusicCount();
      EXPECT_GT(n, 0) << e.path << ": no strips counted from " << from;
      for (long k = 0; k < n; ++k) cells.push_back({0, static_cast<int>(v[2] * k), v[0], v[1], c});
    } else if (key == "panels") {
      long count = 0;
      ReadKeyTable("data/res/game/tblpanel.txt", &count);
      for (long p = 0; p < count; ++p)
        for (int f = 0; f < 3; ++f)
          cells.push_back({static_cast<int>(192 * (p / 10) + 64 * f), static_cast<int>(96 * (p % 10)), 64, 96,
                           "panel " + std::to_string(p) + " frame " + std::to_string(f)});
    } else if (key == "enemies") {
      for (const EnemyRecord& r : ReadEnemyList())
        cells.push_back({static_cast<int>(64 * r.col), static_cast<int>(96 * r.row), 64, 96,
                         std::string("enemy '") + r.c + "' frame " + std::to_string(r.frame)});
    }
  }
  return cells;
}

// ---- Tests --------------------------------------------------------------------

TEST(DataSetManifest, EveryNamedFileIsBuilt) {
  REQUIRE_DATA_SET();
  std::vector<ManifestEntry> entries = LoadManifest();
  ASSERT_GT(entries.size(), 90u) << "manifest unreadable: " << ManifestPath;
  std::vector<std::string> wanted;
  for (auto& e : entries) wanted.push_back(e.path);
  for (auto& p : NamedByDataFiles()) wanted.push_back(p);
  for (const std::string& p : wanted) {
    std::error_code ec;
    EXPECT_TRUE(fs::is_regular_file(ResPath(p), ec) && fs::file_size(ResPath(p), ec) > 0) << "missing or empty: " << p;
  }
}

TEST(DataSetManifest, TreeHoldsNothingUnlisted) {
  REQUIRE_DATA_SET();
  std::set<std::string> expected;
  for (auto& e : LoadManifest()) expected.insert(e.path);
  for (auto& p : NamedByDataFiles()) expected.insert(p);
  for (const std::string& f : BuiltTree()) EXPECT_TRUE(expected.count(f)) << "not read by the game: " << f;
}

TEST(DataSetPictures, EveryCellFitsAndHoldsAPicture) {
  REQUIRE_DATA_SET();
  int pictures = 0;
  for (auto& e : LoadManifest()) {
    if (e.kind != "png" && e.kind != "jpg") continue;
    SCOPED_TRACE(e.path);
    Picture pic;
    ASSERT_TRUE(e.kind == "png" ? DecodePng(ResPath(e.path), &pic) : DecodeJpeg(ResPath(e.path), &pic))
        << "does not decode as " << e.kind;
    ++pictures;
    for (const std::string& c : e.checks) {
      if (c.rfind("size=", 0) == 0) {
        EXPECT_EQ(std::to_string(pic.w) + "x" + std::to_string(pic.h), c.substr(5));
      } else if (c.rfind("min=", 0) == 0) {
        int mw = atoi(c.c_str() + 4), mh = atoi(c.c_str() + c.find('x') + 1);
        EXPECT_TRUE(pic.w >= mw && pic.h >= mh) << pic.w << "x" << pic.h << " below " << c;
      } else if (c == "visible") {
        bool any = false;
        for (int y = 0; y < pic.h && !any; ++y)
          for (int x = 0; x < pic.w && !any; ++x) any = pic.Visible(x, y);
        EXPECT_TRUE(any) << "the picture is empty";
      }
    }
    for (const Rect& r : CellsOf(e)) {
      bool inside = r.x >= 0 && r.y >= 0 && r.w > 0 && r.h > 0 && r.x + r.w <= pic.w && r.y + r.h <= pic.h;
      EXPECT_TRUE(inside) << r.what << " (" << r.x << "," << r.y << " " << r.w << "x" << r.h << ") outside the "
                          << pic.w << "x" << pic.h << " picture";
      if (!inside) continue;
      bool any = false;
      for (int y = r.y; y < r.y + r.h && !any; ++y)
        for (int x = r.x; x < r.x + r.w && !any; ++x) any = pic.Visible(x, y);
      EXPECT_TRUE(any) << r.what << " at (" << r.x << "," << r.y << ") is empty";
    }
  }
  EXPECT_GE(pictures, 50);
}

// Transparency is the colour key (magenta) everywhere; a soft edge never
// happens to be magenta, which the key would punch out.
TEST(DataSetPictures, TransparentPixelsAreMagentaAndOnlyThey) {
  REQUIRE_DATA_SET();
  for (auto& e : EntriesOfKind("png")) {
    Picture pic;
    ASSERT_TRUE(DecodePng(ResPath(e.path), &pic)) << e.path;
    size_t badClear = 0, badKey = 0;
    for (size_t i = 0; i < pic.rgba.size(); i += 4) {
      bool magenta = pic.rgba[i] == 255 && pic.rgba[i + 1] == 0 && pic.rgba[i + 2] == 255;
      if (pic.rgba[i + 3] == 0 && !magenta) ++badClear;
      if (pic.rgba[i + 3] != 0 && magenta) ++badKey;
    }
    EXPECT_EQ(badClear, 0u) << e.path << ": transparent pixels that are not magenta";
    EXPECT_EQ(badKey, 0u) << e.path << ": visible pixels in the key colour";
  }
  // JPEG pictures are loaded with the same key: a decoded pixel that lands
  // exactly on magenta would be a hole.
  for (auto& e : EntriesOfKind("jpg")) {
    Picture pic;
    ASSERT_TRUE(DecodeJpeg(ResPath(e.path), &pic)) << e.path;
    size_t holes = 0;
    for (size_t i = 0; i < pic.rgba.size(); i += 4)
      holes += pic.rgba[i] == 255 && pic.rgba[i + 1] == 0 && pic.rgba[i + 2] == 255;
    EXPECT_EQ(holes, 0u) << e.path << ": pixels in the key colour";
  }
}

TEST(DataSetText, MarkerHoldsTheDataVersion) {
  REQUIRE_DATA_SET();
  std::string m = Slurp(ResPath("data/res/zirid.als"));
  ASSERT_GE(m.size(), 4u);
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(m[i])) << (8 * i);
  EXPECT_EQ(v, MarkerValue);
}

TEST(DataSetText, StagesFollowTheStageFormat) {
  REQUIRE_DATA_SET();
  for (auto& e : EntriesOfKind("stage")) {
    SCOPED_TRACE(e.path);
    std::string bytes = Slurp(ResPath(e.path));
    TextReader r(bytes);
    long theme = r.Number(), width = r.Number(), height = r.Number();
    EXPECT_TRUE(theme >= 0 && theme <= 7) << "theme " << theme;
    EXPECT_TRUE(width >= 12 && width <= 4096) << "width " << width;
    EXPECT_EQ(height, 7);
    int starts = 0;
    for (long i = 0; i < width * height; ++i) {
      char c = r.Cell();
      ASSERT_NE(c, 0) << "the file ends after " << i << " of " << width * height << " cells";
      EXPECT_GT(static_cast<unsigned char>(c), 32u);
      EXPECT_LT(static_cast<unsigned char>(c), 128u);
      starts += c == 's';
    }
    EXPECT_EQ(starts, 1) << "one start cell";
    // Header tokens only: cell rows are read a character at a time.
    TextReader header(bytes.substr(0, bytes.find('\n')));
    EXPECT_LE(header.LongestToken(), 15u);
  }
}

// Every cell a stage leaves standing is drawn: a character that the stage scan
// does not turn into floor, a hole or an object's cell, and that is not a
// theme's floor ('o', 'p'), has a picture in the panel table. A floor tile of
// its own (the route tiles before the hub's exits) needs its table entry.
TEST(DataSetText, EveryCellAStageLeavesStandingHasAPicture) {
  REQUIRE_DATA_SET();
  long panelCount = 0;
  std::map<char, long> panels = ReadKeyTable("data/res/game/tblpanel.txt", &panelCount);
  const std::string scanned = "$()[]@BCDFHILSTWs";  // rewritten by the stage scan
  const std::string holesAndFloor = ".xop";
  for (auto& e : EntriesOfKind("stage")) {
    SCOPED_TRACE(e.path);
    TextReader r(Slurp(ResPath(e.path)));
    r.Number();
    long width = r.Number(), height = r.Number();
    std::set<char> missing;
    for (long i = 0; i < width * height; ++i) {
      const char c = r.Cell();
      if (scanned.find(c) != std::string::npos || holesAndFloor.find(c) != std::string::npos) continue;
      if (panels[c] <= 0) missing.insert(c);
    }
    EXPECT_TRUE(missing.empty()) << "cells without a picture: " << std::string(missing.begin(), missing.end());
  }
}

// Every exit of every stage names a stage file that exists (the exit codes
// and what the run makes of them).
TEST(DataSetText, EveryExitLeadsToAStage) {
  REQUIRE_DATA_SET();
  for (auto& e : EntriesOfKind("stage")) {
    SCOPED_TRACE(e.path);
    TextReader r(Slurp(ResPath(e.path)));
    long theme = r.Number(), width = r.Number(), height = r.Number();
    std::set<char> codes;
    for (long y = 0; y < height; ++y)
      for (long x = 0; x < width; ++x) {
        if (r.Cell() != 'w') continue;
        switch (theme) {
          case 0: {
            const char byRow[7] = {'g', 0, 'y', x == 13 ? '0' : 'l', 'r', 0, 'b'};
            if (byRow[y])
              codes.insert(byRow[y]);
            else
              ADD_FAILURE() << "hub exit in row " << y << " has no code";
            break;
          }
          case 1:
          case 2:
          case 3:
          case 4:
            codes.insert('x');
            break;
          case 5:
          case 6:
            codes.insert('0');
            break;
          default:
            codes.insert('l');
            break;
        }
      }
    EXPECT_FALSE(codes.empty()) << "a stage without an exit";
    if (theme == 6) codes.insert('z');
    std::set<char> files;
    for (char c : codes) {
      files.insert(c);
      if (c == '0') files.insert('1');
      if (c == 'l') files.insert('e');
    }
    for (char c : files) {
      std::string next = std::string("data/res/game/s") + c + ".txt";
      EXPECT_TRUE(fs::exists(ResPath(next))) << "an exit leads to the missing " << next;
    }
  }
}

TEST(DataSetText, TablesAgreeWithTheSheets) {
  REQUIRE_DATA_SET();
  long panelCount = 0, enemyCount = 0;
  std::map<char, long> panels = ReadKeyTable("data/res/game/tblpanel.txt", &panelCount);
  std::map<char, long> enemies = ReadKeyTable("data/res/game/tblenemy.txt", &enemyCount);
  EXPECT_EQ(static_cast<long>(panels.size()), panelCount);
  EXPECT_EQ(static_cast<long>(enemies.size()), enemyCount);
  for (auto& [c, v] : panels) EXPECT_TRUE(v >= 0 && v < panelCount) << "panel key '" << c << "' index " << v;
  for (auto& [c, v] : enemies) EXPECT_TRUE(v >= 0 && v < enemyCount) << "enemy key '" << c << "' index " << v;
  // Every floor key of every theme draws something.
  for (char c : std::string("0123456789#")) EXPECT_GT(panels[c], 0) << "floor key '" << c << "'";
  // Every letter the board draws with has a row, and all five frames.
  std::map<char, std::set<long>> frames;
  for (const EnemyRecord& r : ReadEnemyList()) {
    EXPECT_TRUE(enemies.count(r.c)) << "image list names '" << r.c << "', which the enemy table lacks";
    EXPECT_TRUE(r.frame >= 0 && r.frame <= 4) << "frame " << r.frame << " of '" << r.c << "'";
    frames[r.c].insert(r.frame);
  }
  for (char c : std::string("swdbhcif$Ll@e")) {
    EXPECT_TRUE(enemies.count(c)) << "the board draws '" << c << "'";
    EXPECT_EQ(frames[c].size(), 5u) << "frames of '" << c << "'";
  }
}

TEST(DataSetText, PatternsScriptsListsAndRollTiming) {
  REQUIRE_DATA_SET();
  // Trial patterns: N files of 35 cells.
  long n = TextReader(Slurp(ResPath("data/res/game/sxnum.txt"))).Number();
  EXPECT_GE(n, 1);
  for (long k = 0; k < n && k < 1000; ++k) {
    TextReader r(Slurp(ResPath("data/res/game/sx" + std::to_string(k) + ".txt")));
    for (int i = 0; i < 35; ++i) EXPECT_NE(r.Cell(), 0) << "pattern " << k << " ends after " << i << " cells";
  }
  // Novel scripts: K commands, strip numbers below L, paths of at most 31 bytes.
  Picture stripsJ, stripsE;
  ASSERT_TRUE(DecodePng(ResPath("data/res/novel/novelj.png"), &stripsJ));
  ASSERT_TRUE(DecodePng(ResPath("data/res/novel/novele.png"), &stripsE));
  for (auto& e : EntriesOfKind("script")) {
    SCOPED_TRACE(e.path);
    std::string bytes = Slurp(ResPath(e.path));
    TextReader r(bytes);
    long k = r.Number(), l = r.Number();
    EXPECT_GE(k, 1);
    EXPECT_LE(30 * l, std::min(stripsJ.h, stripsE.h)) << l << " strips";
    for (long i = 0; i < k; ++i) {
      ASSERT_FALSE(r.AtEnd()) << "only " << i << " of " << k << " commands";
      char c = r.Cell();
      if (c == 'b') {
        std::string p = r.Token();
        EXPECT_LE(p.size(), 31u) << p;
        if (p[0] != '0') {
          EXPECT_TRUE(fs::exists(ResPath(p))) << "background " << p;
        }
      } else if (c == 'm') {
        long s = r.Number();
        EXPECT_TRUE(s >= 0 && s < l) << "strip " << s;
      }
    }
    EXPECT_LE(r.LongestToken(), 31u);
  }
  // Music list: paths of at most 31 bytes to Ogg files of the tree.
  TextReader m(Slurp(ResPath("data/res/listen/listen.txt")));
  long pieces = m.Number();
  EXPECT_GE(pieces, 1);
  for (long i = 0; i < pieces; ++i) {
    std::string p = m.Token();
    EXPECT_LE(p.size(), 31u) << p;
    EXPECT_TRUE(p.size() > 4 && p.substr(p.size() - 4) == ".ogg" && fs::exists(ResPath(p))) << "music " << p;
  }
  // Roll timing: the roll travels at least its own height plus the screen's.
  TextReader t(Slurp(ResPath("data/res/roll/roll.txt")));
  long hold = t.Number(), scroll = t.Number(), length = t.Number();
  EXPECT_GE(hold, 0);
  EXPECT_GT(scroll, 0);
  EXPECT_GE((5 * length + 125) * 4, 2000 + 480);
}

// The story as the scripts tell it: each script names every strip of the
// text pictures as its strip count (the count is the picture's), and the
// scripts together show every line the pictures hold, so no written line is
// left unseen and no script reads past the lines.
TEST(DataSetText, NovelScriptsShowEveryStripOfTheTextPictures) {
  REQUIRE_DATA_SET();
  Picture stripsJ, stripsE;
  ASSERT_TRUE(DecodePng(ResPath("data/res/novel/novelj.png"), &stripsJ));
  ASSERT_TRUE(DecodePng(ResPath("data/res/novel/novele.png"), &stripsE));
  EXPECT_EQ(stripsJ.h, stripsE.h) << "the two languages tell the same lines";
  const long lines = stripsJ.h / 30;
  std::set<long> shown;
  for (auto& e : EntriesOfKind("script")) {
    SCOPED_TRACE(e.path);
    TextReader r(Slurp(ResPath(e.path)));
    long k = r.Number(), l = r.Number();
    EXPECT_EQ(l, lines) << "the strip count is the text picture's";
    for (long i = 0; i < k && !r.AtEnd(); ++i) {
      char c = r.Cell();
      if (c == 'b') r.Token();
      if (c == 'm') shown.insert(r.Number());
    }
  }
  for (long strip = 0; strip < lines; ++strip)
    EXPECT_EQ(shown.count(strip), 1u) << "strip " << strip << " is never shown";
}

// The length of an Ogg Vorbis file in seconds: the last page's granule
// position (samples) over the rate of the identification header.
double OggSeconds(const std::string& bytes) {
  const size_t id = bytes.find("\x01vorbis");
  const size_t last = bytes.rfind("OggS");
  if (id == std::string::npos || last == std::string::npos || last + 14 > bytes.size() || id + 16 > bytes.size())
    return 0;
  uint64_t granule = 0;
  for (int b = 7; b >= 0; --b) granule = granule << 8 | static_cast<uint8_t>(bytes[last + 6 + b]);
  uint32_t rate = 0;
  for (int b = 3; b >= 0; --b) rate = rate << 8 | static_cast<uint8_t>(bytes[id + 12 + b]);
  return rate ? static_cast<double>(granule) / rate : 0;
}

// The roll music starts after the 66-frame fade-in; the roll then holds,
// scrolls and fades out for 66 frames. That must end before the music does
// (the scene waits on black for the rest), and not leave more than about
// three seconds of black after it.
TEST(DataSetText, RollTimingFitsTheRollMusic) {
  REQUIRE_DATA_SET();
  TextReader t(Slurp(ResPath("data/res/roll/roll.txt")));
  const long hold = t.Number(), scroll = t.Number();
  const double shown = (hold + scroll + 66) * 0.032;
  const double music = OggSeconds(Slurp(ResPath("data/res/roll/roll.ogg")));
  ASSERT_GT(music, 0) << "roll.ogg has no length";
  EXPECT_LE(shown, music) << "the roll outlasts its music";
  EXPECT_GE(shown, music - 3.0) << "the music plays on over a black screen";
}

TEST(DataSetArchive, ListsExactlyTheBuiltTree) {
  REQUIRE_DATA_SET();
  std::string bytes = Slurp(RunDir + "/data.zq");
  ASSERT_FALSE(bytes.empty()) << "data.zq was not packed";
  media::archive::MemorySource source(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  media::archive::Reader reader;
  std::string key = media::archive::GameKey;
  ASSERT_EQ(reader.Open(&source, media::archive::MakeKeyTable(key.data(), key.size())), media::archive::OpenResult::Ok);
  std::set<std::string> members;
  ASSERT_TRUE(reader.ForEachFile(
      [&](const std::string& path, const media::archive::Entry&) { members.insert("data/" + path); }));
  EXPECT_EQ(members, BuiltTree());
}

// The game's own loaders, reading through data.zq as the game does.
class DataSetThroughTheGame : public qmtest::MediaTest {
 protected:
  void SetUp() override {
    if (!DataSetBuilt()) GTEST_SKIP() << "the data set was not built (QM_BUILD_DATA is OFF)";
    previous_ = fs::current_path().string();
    fs::current_path(RunDir);
    SetUseArchives(1);
    qmtest::MediaTest::SetUp();
    SetArchiveExtension("zq");
    SetArchiveKey("r736fern");
    started_ = true;
  }
  void TearDown() override {
    if (started_) qmtest::MediaTest::TearDown();
    if (!previous_.empty()) fs::current_path(previous_);
  }
  std::string previous_;
  bool started_ = false;
};

TEST_F(DataSetThroughTheGame, EveryFileReadsBackByteForByte) {
  for (const std::string& path : BuiltTree()) {
    DataFileHandle h = DataFileOpen(path.c_str(), 0);
    ASSERT_NE(h, 0) << path;
    std::string plain = Slurp(ResPath(path));
    EXPECT_EQ(DataFileSize(h), static_cast<int64_t>(plain.size())) << path;
    // Read exactly the member's size; the bytes, not the call's result, are
    // what is compared.
    std::string read(plain.size(), '\0');
    if (!read.empty()) DataFileRead(&read[0], read.size(), h);
    EXPECT_EQ(DataFileEof(h), 1) << path;
    DataFileClose(h);
    EXPECT_TRUE(read == plain) << path << ": differs from the built file";
  }
}

TEST_F(DataSetThroughTheGame, PicturesLoad) {
  SetTransparentColor(255, 0, 255);
  for (auto& kind : {"png", "jpg"})
    for (auto& e : EntriesOfKind(kind)) {
      int h = LoadImage(e.path.c_str(), ImageTextured);
      EXPECT_NE(h, -1) << e.path;
      if (h != -1) FreeImage(h, ImageFreeQuiet);
    }
}

TEST_F(DataSetThroughTheGame, SoundsDecode) {
  for (auto& e : EntriesOfKind("ogg")) {
    SetSoundLoadMode(SoundLoadDecoded);
    int h = LoadSound(e.path.c_str(), SoundVoices, SoundUnusedArgument);
    EXPECT_NE(h, -1) << e.path;
    if (h != -1) FreeSound(h, SoundFreeQuiet);
  }
}

// A run nobody hears measures each sound from its file's headers: every
// shipped sound tells its length there, and it is the length a full decode
// gives, so such a run waits for a music's end on the same frame.
TEST_F(DataSetThroughTheGame, SoundLengthsFromTheHeadersAreTheDecodedLengths) {
  for (auto& e : EntriesOfKind("ogg")) {
    const std::string bytes = Slurp(ResPath(e.path));
    auto source = media::sound::MemoryViewSource(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    auto decoder = media::sound::OpenDecoder(source.get());
    ASSERT_TRUE(decoder) << e.path;
    EXPECT_GT(decoder->Frames(), 0) << e.path << ": no length in the headers";
    decoder.reset();
    const int64_t length = media::sound::OutputLength(source.get());
    std::vector<int16_t> pcm;
    ASSERT_TRUE(media::sound::DecodeToOutput(source.get(), &pcm)) << e.path;
    EXPECT_EQ(length, static_cast<int64_t>(pcm.size() / 2)) << e.path;
  }
}

}  // namespace
