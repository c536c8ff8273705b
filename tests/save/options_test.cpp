// The options file: lenient reading (a bad value keeps its default with one
// line, unknown keys are kept, junk and hostile files give the defaults),
// the binding clash rules, writing and reading back, and where it lives.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "save/save_fixture.h"

namespace {

using savetest::SaveTest;

// Counts newline characters; each complaint is one line ending in '\n'.
int LineCount(const std::string& text) {
  int lines = 0;
  for (char c : text) lines += c == '\n';
  return lines;
}

// Parses into fresh default settings; complaints are appended to the given string.
GameSettings Parsed(const std::string& text, std::string* complaints) {
  GameSettings settings;
  ParseOptionsText(text.data(), text.size(), &settings, complaints);
  return settings;
}

// Compares the whole struct byte for byte, which covers both the key table and the pad bits.
bool SameBindings(const InputBindings& a, const InputBindings& b) { return memcmp(&a, &b, sizeof a) == 0; }

TEST(OptionsText, ValuesAndBadValues) {
  const GameSettings defaults;
  struct Case {
    const char* text;
    int complaints;
    bool fullscreen;
    double windowScale;
    bool showFrameRate;
  };
  // Defaults are fullscreen on, window scale 0.0 and frame rate shown. Scales of 0, below zero,
  // not a number, 1e-300, 0.01, nan, inf and 99 are refused, while 1.5 and 3 are taken. CRLF line
  // ends are accepted.
  const Case cases[] = {
      {"", 0, true, 0.0, true},
      {"# only a comment\n\n[options]\n", 0, true, 0.0, true},
      {"fullscreen = no\nwindow_scale = 3\nshow_frame_rate = off\n", 0, false, 3.0, false},
      {"fullscreen=yes\r\nwindow_scale=1.5\r\n", 0, true, 1.5, true},
      {"fullscreen = maybe\n", 1, true, 0.0, true},
      {"window_scale = 0\n", 1, true, 0.0, true},
      {"window_scale = -1\n", 1, true, 0.0, true},
      {"window_scale = abc\n", 1, true, 0.0, true},
      {"window_scale = 1e-300\n", 1, true, 0.0, true},
      {"window_scale = 0.01\n", 1, true, 0.0, true},
      {"window_scale = nan\nwindow_scale = inf\n", 2, true, 0.0, true},
      {"window_scale = 3\nwindow_scale = 99\n", 1, true, 3.0, true},  // the bad one keeps what came before
      {"show_frame_rate = \n", 1, true, 0.0, true},
  };
  for (const Case& c : cases) {
    std::string complaints;
    const GameSettings s = Parsed(c.text, &complaints);
    EXPECT_EQ(LineCount(complaints), c.complaints) << c.text << complaints;
    EXPECT_EQ(s.fullscreen, c.fullscreen) << c.text;
    EXPECT_EQ(s.windowScale, c.windowScale) << c.text;
    EXPECT_EQ(s.screen.showFrameRate, c.showFrameRate) << c.text;
    EXPECT_TRUE(SameBindings(s.bindings, defaults.bindings)) << c.text;
  }
}

TEST(OptionsText, Scaling) {
  const struct {
    const char* text;
    int scaling;
    bool complains;
  } cases[] = {{"scaling = whole\n", ScalingWhole, false},          {"scaling = fit-sharp\n", ScalingFitSharp, false},
               {"scaling = fit-smooth\n", ScalingFitSmooth, false}, {"scaling = auto\n", ScalingAuto, false},
               {"scaling = blurry\n", ScalingAuto, true},           {"scaling = 2\n", ScalingAuto, true}};
  // An unknown scaling name, or a number, falls back to auto with a complaint.
  for (const auto& c : cases) {
    std::string complaints;
    EXPECT_EQ(Parsed(c.text, &complaints).scaling, c.scaling) << c.text;
    EXPECT_EQ(complaints.empty(), !c.complains) << c.text;
  }
}

TEST(OptionsText, Bindings) {
  const InputBindings defaults = DefaultInputBindings();
  struct Case {
    const char* text;
    int binding;
    int key0, key1;  // the binding's keys afterwards
    bool othersDefault;
    bool complains;
  };
  const Case cases[] = {
      {"key_ok = Space\n", ButtonOk, KeySpace, 0, true, false},
      {"key_ok = Space Z\n", ButtonOk, KeySpace, KeyZ, true, false},
      {"key_ok = Space Space\n", ButtonOk, KeySpace, 0, true, false},
      {"key_ok = none\n", ButtonOk, KeyZ, KeyReturn, true, true},  // no key at all would lock Ok out
      {"key_ok = A S D\n", ButtonOk, KeyZ, KeyReturn, true, true},
      {"key_ok = Bogus\n", ButtonOk, KeyZ, KeyReturn, true, true},
      {"key_ok = Escape\n", ButtonOk, KeyZ, KeyReturn, true, true},  // Escape only pauses
      {"key_ok = 0x38\n", ButtonOk, KeyZ, KeyReturn, true, true},    // Alt: a modifier
      {"key_ok = KeypadEnter\n", ButtonOk, KeyZ, KeyReturn, true, true},
      {"key_pause = P\n", BindingPause, 0x19, 0, true, false},
      {"key_pause = 0x19\n", BindingPause, 0x19, 0, true, false},
      {"key_up = W\nkey_left = A\n", ButtonUp, 0x11, 0, false, false},
      // A key another button has: the later one keeps its defaults.
      {"key_ok = X\n", ButtonOk, KeyZ, KeyReturn, true, true},
      {"key_down = Z\n", ButtonDown, KeyDown, 0, false, true},
  };
  // The second key slot reads 0 when there is no second key. A refused line leaves Ok on its
  // defaults, Z and Return.
  for (const Case& c : cases) {
    std::string complaints;
    const GameSettings s = Parsed(c.text, &complaints);
    EXPECT_EQ(s.bindings.key[c.binding][0], c.key0) << c.text;
    EXPECT_EQ(s.bindings.key[c.binding][1], c.key1) << c.text;
    EXPECT_EQ(!complaints.empty(), c.complains) << c.text << complaints;
    // Only the single-line cases that leave the other buttons alone check every other binding
    // against the defaults.
    if (!c.othersDefault) continue;
    for (int n = 0; n < BindingCount; ++n) {
      if (n == c.binding) continue;
      EXPECT_EQ(memcmp(s.bindings.key[n], defaults.key[n], sizeof defaults.key[n]), 0) << c.text;
    }
  }
}

TEST(OptionsText, PadLinesLeaveOkAndCancelToTheSettingsFile) {
  std::string complaints;
  const GameSettings s =
      Parsed("pad_pause = 6\npad_up = none\npad_ok = 9\npad_cancel = 9\npad_down = 40\n", &complaints);
  // A pad bit of 6 is taken, none gives -1, and 40 is out of range, so it keeps the default and
  // gives the only complaint.
  EXPECT_EQ(s.bindings.padBit[BindingPause], 6);
  EXPECT_EQ(s.bindings.padBit[ButtonUp], -1);
  EXPECT_EQ(s.bindings.padBit[ButtonDown], 0) << "out of range: the default";
  EXPECT_EQ(LineCount(complaints), 1) << complaints;
  // pad_ok and pad_cancel are no keys of this file: kept, unused.
  EXPECT_EQ(s.bindings.padBit[ButtonOk], 4);
  EXPECT_EQ(s.bindings.padBit[ButtonCancel], 5);
  EXPECT_NE(s.unknownLines.find("pad_ok = 9\n"), std::string::npos);
  // find equals rfind only if pad_ok appears at most once, so the kept unknown line is written
  // once and not doubled.
  EXPECT_EQ(FormatOptionsText(s).find("pad_ok"), FormatOptionsText(s).rfind("pad_ok"));
}

TEST(OptionsText, HostileFilesGiveTheDefaults) {
  const GameSettings defaults;
  std::string junk;
  // Fixed junk: since 7919 and 256 share no factor, every byte value appears.
  for (int i = 0; i < 4096; ++i) junk += static_cast<char>((i * 7919) % 256);
  std::string everyKeyOnSpace;
  for (const char* name : {"down", "left", "right", "up", "ok", "cancel", "pause"})
    everyKeyOnSpace += std::string("key_") + name + " = Space\n";
  const std::string cases[] = {
      junk,
      std::string(100000, 'a'),
      "fullscreen = " + std::string(5000, 'y') + "\n",
      std::string("fullscreen = no\0\n", 17),
      "=\n= yes\n",
  };
  // Each hostile text gives at least one complaint and at most three lines, keeps the defaults and
  // stores no unknown lines.
  for (const std::string& text : cases) {
    std::string complaints;
    const GameSettings s = Parsed(text, &complaints);
    EXPECT_FALSE(complaints.empty());
    EXPECT_LE(LineCount(complaints), 3) << complaints;
    EXPECT_EQ(s.fullscreen, defaults.fullscreen);
    EXPECT_TRUE(SameBindings(s.bindings, defaults.bindings));
    EXPECT_TRUE(s.unknownLines.empty()) << s.unknownLines;
  }
  // Every button on one key: the first keeps it, the rest their defaults.
  std::string complaints;
  // Down is read first and keeps Space; every later button complains once and keeps its defaults.
  const GameSettings s = Parsed(everyKeyOnSpace, &complaints);
  EXPECT_EQ(s.bindings.key[ButtonDown][0], KeySpace);
  for (int n = 1; n < BindingCount; ++n)
    EXPECT_EQ(memcmp(s.bindings.key[n], defaults.bindings.key[n], sizeof s.bindings.key[n]), 0) << n;
  EXPECT_EQ(LineCount(complaints), BindingCount - 1) << complaints;
  // Down on X and Cancel on Z: the defaults clash with the choice, so every
  // button gets its default keys.
  complaints.clear();
  const GameSettings t = Parsed("key_down = X\nkey_cancel = Z\n", &complaints);
  EXPECT_TRUE(SameBindings(t.bindings, defaults.bindings));
  EXPECT_NE(complaints.find("every button"), std::string::npos) << complaints;
}

TEST(OptionsText, WrittenTextReadsBackTheSame) {
  GameSettings s;
  s.fullscreen = false;
  s.windowScale = 2.5;
  s.scaling = ScalingFitSmooth;
  s.screen.showFrameRate = false;
  s.screen.gentle = true;
  s.bindings.key[ButtonOk][0] = KeySpace;
  s.bindings.key[ButtonOk][1] = 0;
  s.bindings.key[ButtonCancel][1] = KeyC;
  s.bindings.key[BindingPause][0] = 0x19;
  s.bindings.padBit[BindingPause] = 11;
  s.unknownLines = "score_server = https://example.org\n";
  // Round trip: the text must parse without complaint into the same settings, and formatting those
  // again gives the same text.
  const std::string text = FormatOptionsText(s);
  std::string complaints;
  const GameSettings back = Parsed(text, &complaints);
  EXPECT_TRUE(complaints.empty()) << complaints;
  EXPECT_EQ(back.fullscreen, false);
  EXPECT_EQ(back.windowScale, 2.5);
  EXPECT_EQ(back.scaling, ScalingFitSmooth);
  EXPECT_EQ(back.screen.showFrameRate, false);
  EXPECT_EQ(back.screen.gentle, true);
  EXPECT_TRUE(SameBindings(back.bindings, s.bindings));
  EXPECT_EQ(back.unknownLines, s.unknownLines);
  EXPECT_EQ(FormatOptionsText(back), text);
  EXPECT_EQ(FormatOptionsText(GameSettings()).find("key_ok = Z Return\n") != std::string::npos, true);
}

TEST(OptionsText, KeyNames) {
  // Each code from 1 to 255 has a name that KeyByName maps back to it. "0x", "0x100", "0x00" and
  // lowercase "z" all give 0.
  for (int code = 1; code < 256; ++code) EXPECT_EQ(KeyByName(KeyName(code).c_str()), code) << KeyName(code);
  EXPECT_EQ(KeyByName("0x"), 0);
  EXPECT_EQ(KeyByName("0x100"), 0);
  EXPECT_EQ(KeyByName("0x00"), 0);
  EXPECT_EQ(KeyByName("z"), 0);
}

// The file itself, in a scratch configuration folder.
class OptionsFileTest : public SaveTest {
 protected:
  void SetUp() override {
    SaveTest::SetUp();
    ResetSettings();
    // The caller's XDG_CONFIG_HOME is saved here and restored in TearDown, so later tests see the
    // environment as it was.
    const char* xdg = getenv("XDG_CONFIG_HOME");
    if (xdg) savedXdg = xdg;
    hadXdg = xdg != nullptr;
    char cwd[512];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    config = std::string(cwd) + "/config";
    // Points the configuration folder at "config" under the working directory, which nothing has
    // created yet.
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  }
  void TearDown() override {
    if (hadXdg)
      setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
    else
      unsetenv("XDG_CONFIG_HOME");
    ResetSettings();
    SaveTest::TearDown();
  }
  std::string config, savedXdg;
  bool hadXdg = false;
};

TEST_F(OptionsFileTest, LivesInTheConfigurationFolderOrBesideTheSaves) {
  EXPECT_EQ(OptionsPath(), config + "/quillmarsh/options.ini");
  // A relative XDG_CONFIG_HOME is not used; with an absolute HOME, the path falls back to
  // HOME/.config.
  setenv("XDG_CONFIG_HOME", "relative", 1);
  const char* home = getenv("HOME");
  if (home && home[0] == '/') {
    EXPECT_EQ(OptionsPath(), std::string(home) + "/.config/quillmarsh/options.ini");
  }
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  // A game folder with a data set of its own keeps its options with its saves.
  ASSERT_EQ(mkdir("data/res", 0755), 0);
  EXPECT_EQ(OptionsPath(), "data/sd/options.ini");
}

TEST_F(OptionsFileTest, MissingThenWrittenThenReadBack) {
  testing::internal::CaptureStderr();
  // A missing file prints nothing and creates no folder.
  LoadOptions();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  struct stat st;
  EXPECT_NE(stat(config.c_str(), &st), 0) << "reading makes nothing";

  gameSettings.fullscreen = false;
  gameSettings.bindings.key[ButtonOk][0] = KeySpace;
  gameSettings.bindings.key[ButtonOk][1] = 0;
  // Pad bits for Ok are not written to the options file, so after reading back, Ok's pad bit is
  // the default 4 and not 9.
  gameSettings.bindings.padBit[ButtonOk] = 9;  // cfg.zq's, not the options file's
  ASSERT_TRUE(SaveOptions());
  EXPECT_TRUE(savetest::Snapshot().empty()) << "the options file is not in the save folder";
  const auto text = qmtest::ReadFileBytes(config + "/quillmarsh/options.ini");
  EXPECT_EQ(std::string(text.begin(), text.end()), FormatOptionsText(gameSettings));

  ResetSettings();
  LoadOptions();
  EXPECT_FALSE(gameSettings.fullscreen);
  EXPECT_EQ(gameSettings.bindings.key[ButtonOk][0], KeySpace);
  EXPECT_EQ(gameSettings.bindings.padBit[ButtonOk], 4);
}

TEST_F(OptionsFileTest, EachBadValueIsOneLineNamingTheFile) {
  ASSERT_EQ(system(("mkdir -p " + config + "/quillmarsh").c_str()), 0);
  const std::string path = config + "/quillmarsh/options.ini";
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  // The file holds one good value, two bad ones and one unknown key. That gives two complaint
  // lines, each naming the file; the unknown key is kept.
  fputs("fullscreen = no\nwindow_scale = 1e-300\nkey_ok = Escape\nfuture_option = 7\n", f);
  fclose(f);
  // LoadOptions does not touch pad bits, so the 11 set here must survive the load.
  gameSettings.bindings.padBit[ButtonCancel] = 11;  // as cfg.zq had it
  testing::internal::CaptureStderr();
  LoadOptions();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(LineCount(err), 2) << err;
  EXPECT_NE(err.find("window_scale"), std::string::npos) << err;
  EXPECT_NE(err.find(path), std::string::npos) << err;
  EXPECT_FALSE(gameSettings.fullscreen);
  EXPECT_EQ(gameSettings.windowScale, 0.0);
  EXPECT_EQ(gameSettings.bindings.key[ButtonOk][0], KeyZ);
  EXPECT_EQ(gameSettings.bindings.padBit[ButtonCancel], 11);
  // Written again, the unknown key stays.
  ASSERT_TRUE(SaveOptions());
  const auto text = qmtest::ReadFileBytes(path);
  EXPECT_NE(std::string(text.begin(), text.end()).find("future_option = 7\n"), std::string::npos);
}

}  // namespace
