// The settings record and the options file: a plain text file of
// "key = value" lines, read leniently (whatever cannot be used keeps its
// default and says so in one line) and written crash-safely.
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "media/media.h"
#include "save/save.h"

GameSettings gameSettings;

void ResetSettings() { gameSettings = GameSettings(); }

namespace {

constexpr size_t MaxOptionsBytes = 64 * 1024;  // more than any options file needs
constexpr size_t MaxLineBytes = 512;
constexpr double MinWindowScale = 0.5;
constexpr double MaxWindowScale = 16.0;
// The scaling modes' names, in ScalingAuto.. order.
const char* const ScalingNames[] = {"auto", "whole", "fit-sharp", "fit-smooth"};

// The names the file gives the bindings; the pad's Ok and Cancel live in
// cfg.zq, so the file has no pad line for them.
const char* const BindingNames[BindingCount] = {"down", "left", "right", "up", "ok", "cancel", "pause"};

const struct {
  const char* name;
  int code;
} KeyNames[] = {
    {"Escape", 0x01},      {"1", 0x02},           {"2", 0x03},
    {"3", 0x04},           {"4", 0x05},           {"5", 0x06},
    {"6", 0x07},           {"7", 0x08},           {"8", 0x09},
    {"9", 0x0A},           {"0", 0x0B},           {"Minus", 0x0C},
    {"Equals", 0x0D},      {"Backspace", 0x0E},   {"Tab", 0x0F},
    {"Q", 0x10},           {"W", 0x11},           {"E", 0x12},
    {"R", 0x13},           {"T", 0x14},           {"Y", 0x15},
    {"U", 0x16},           {"I", 0x17},           {"O", 0x18},
    {"P", 0x19},           {"LeftBracket", 0x1A}, {"RightBracket", 0x1B},
    {"Return", 0x1C},      {"A", 0x1E},           {"S", 0x1F},
    {"D", 0x20},           {"F", 0x21},           {"G", 0x22},
    {"H", 0x23},           {"J", 0x24},           {"K", 0x25},
    {"L", 0x26},           {"Semicolon", 0x27},   {"Apostrophe", 0x28},
    {"Grave", 0x29},       {"Backslash", 0x2B},   {"Z", 0x2C},
    {"X", 0x2D},           {"C", 0x2E},           {"V", 0x2F},
    {"B", 0x30},           {"N", 0x31},           {"M", 0x32},
    {"Comma", 0x33},       {"Period", 0x34},      {"Slash", 0x35},
    {"LeftShift", 0x2A},   {"RightShift", 0x36},  {"Space", 0x39},
    {"F1", 0x3B},          {"F2", 0x3C},          {"F3", 0x3D},
    {"F4", 0x3E},          {"F5", 0x3F},          {"F6", 0x40},
    {"F7", 0x41},          {"F8", 0x42},          {"F9", 0x43},
    {"F10", 0x44},         {"F12", 0x58},         {"Keypad0", 0x52},
    {"Keypad1", 0x4F},     {"Keypad2", 0x50},     {"Keypad3", 0x51},
    {"Keypad4", 0x4B},     {"Keypad5", 0x4C},     {"Keypad6", 0x4D},
    {"Keypad7", 0x47},     {"Keypad8", 0x48},     {"Keypad9", 0x49},
    {"KeypadEnter", 0x9C}, {"Home", 0xC7},        {"Up", 0xC8},
    {"PageUp", 0xC9},      {"Left", 0xCB},        {"Right", 0xCD},
    {"End", 0xCF},         {"Down", 0xD0},        {"PageDown", 0xD1},
    {"Insert", 0xD2},      {"Delete", 0xD3},
};

// Keys that can never be a binding's: the modifiers (a key pressed with them
// is no game key), F11 (the window's) and the keypad's Enter (Return's twin).
bool Bindable(int code) {
  switch (code) {
    case KeyLeftAlt:
    case KeyRightAlt:
    case KeyLeftCtrl:
    case KeyRightCtrl:
    case KeyLeftSuper:
    case KeyRightSuper:
    case KeyF11:
    case KeyPadEnter:
      return false;
    default:
      return code > 0 && code < 256;
  }
}

std::string Trim(const std::string& text) {
  size_t a = 0, b = text.size();
  while (a < b && (text[a] == ' ' || text[a] == '\t' || text[a] == '\r')) ++a;
  while (b > a && (text[b - 1] == ' ' || text[b - 1] == '\t' || text[b - 1] == '\r')) --b;
  return text.substr(a, b - a);
}

bool Printable(const std::string& text) {
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}

// At most `length` bytes of a value for a message, with anything unprintable
// replaced: the line must stay one line.
std::string Shown(const std::string& value) {
  std::string shown;
  for (unsigned char c : value.substr(0, 40)) shown += (c < 0x20 || c >= 0x7F) ? '?' : static_cast<char>(c);
  if (value.size() > 40) shown += "...";
  return shown;
}

bool ParseYesNo(const std::string& value, bool* out) {
  if (value == "yes" || value == "on" || value == "true" || value == "1") {
    *out = true;
    return true;
  }
  if (value == "no" || value == "off" || value == "false" || value == "0") {
    *out = false;
    return true;
  }
  return false;
}

// "Z Return", "Escape", "none": up to two bindable keys. Escape only ever
// opens the pause menu.
bool ParseKeys(const std::string& value, int binding, int keys[BindingKeys]) {
  int got[BindingKeys] = {0, 0};
  int count = 0;
  size_t at = 0;
  while (at < value.size()) {
    while (at < value.size() && value[at] == ' ') ++at;
    size_t end = at;
    while (end < value.size() && value[end] != ' ') ++end;
    if (end == at) break;
    const std::string word = value.substr(at, end - at);
    at = end;
    if (word == "none") continue;
    const int code = KeyByName(word.c_str());
    if (!Bindable(code) || count == BindingKeys || (code == KeyEscape && binding != BindingPause)) return false;
    if (count == 1 && got[0] == code) continue;
    got[count++] = code;
  }
  if (count == 0) return false;  // a binding without a key would lock its button out
  keys[0] = got[0];
  keys[1] = got[1];
  return true;
}

// A pad state bit (0-31) or "none".
bool ParsePadBit(const std::string& value, int* out) {
  if (value == "none") {
    *out = -1;
    return true;
  }
  if (value.empty() || value.size() > 2) return false;
  int bit = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return false;
    bit = bit * 10 + (c - '0');
  }
  if (bit > 31) return false;
  *out = bit;
  return true;
}

bool ParseScale(const std::string& value, double* out) {
  if (value.empty() || value.size() > 16) return false;
  char* end = nullptr;
  const double scale = strtod(value.c_str(), &end);
  if (*end != '\0' || !std::isfinite(scale) || scale < MinWindowScale || scale > MaxWindowScale) return false;
  *out = scale;
  return true;
}

void Complain(std::string* complaints, const std::string& line) {
  if (complaints) *complaints += line + "\n";
}

// Two bindings sharing a key would make one press two buttons: every binding
// that takes a key an earlier one has goes back to its default keys, and if
// the defaults clash with what the player chose, every key binding does.
void ResolveKeyClashes(InputBindings* b, std::string* complaints) {
  const InputBindings defaults = DefaultInputBindings();
  auto clashes = [&](int binding) {
    for (int k : b->key[binding])
      for (int earlier = 0; k && earlier < binding; ++earlier)
        for (int e : b->key[earlier])
          if (e == k) return true;
    return false;
  };
  for (int n = 0; n < BindingCount; ++n) {
    if (!clashes(n)) continue;
    Complain(complaints, std::string("options: key_") + BindingNames[n] +
                             " shares a key with another button; it keeps its default keys");
    memcpy(b->key[n], defaults.key[n], sizeof b->key[n]);
  }
  for (int n = 0; n < BindingCount; ++n) {
    if (!clashes(n)) continue;
    Complain(complaints, "options: the keys still clash; every button keeps its default keys");
    memcpy(b->key, defaults.key, sizeof b->key);
    return;
  }
}

}  // namespace

std::string KeyName(int scanCode) {
  for (const auto& k : KeyNames)
    if (k.code == scanCode) return k.name;
  char text[8];
  snprintf(text, sizeof text, "0x%02x", scanCode & 0xFF);
  return text;
}

int KeyByName(const char* name) {
  for (const auto& k : KeyNames)
    if (strcmp(k.name, name) == 0) return k.code;
  if (name[0] == '0' && (name[1] == 'x' || name[1] == 'X') && name[2] && strlen(name) <= 4) {
    char* end = nullptr;
    const long code = strtol(name + 2, &end, 16);
    if (*end == '\0' && code > 0 && code < 256) return static_cast<int>(code);
  }
  return 0;
}

void ParseOptionsText(const char* text, size_t size, GameSettings* settings, std::string* complaints) {
  GameSettings& s = *settings;
  if (size > MaxOptionsBytes) {
    Complain(complaints, "options: the file is larger than 64 KiB; only its beginning is read");
    size = MaxOptionsBytes;
  }
  int junkLines = 0;
  size_t at = 0;
  while (at < size) {
    const char* lineEnd = static_cast<const char*>(memchr(text + at, '\n', size - at));
    const size_t length = lineEnd ? static_cast<size_t>(lineEnd - (text + at)) : size - at;
    const std::string raw(text + at, length);
    at += length + 1;
    if (length > MaxLineBytes) {
      ++junkLines;
      continue;
    }
    const std::string line = Trim(raw);
    if (line.empty() || line[0] == '#' || line[0] == ';' || line[0] == '[') continue;
    const size_t equals = line.find('=');
    if (equals == std::string::npos || !Printable(line)) {
      ++junkLines;
      continue;
    }
    const std::string key = Trim(line.substr(0, equals));
    const std::string value = Trim(line.substr(equals + 1));
    bool used = true, known = true;
    if (key == "fullscreen") {
      used = ParseYesNo(value, &s.fullscreen);
    } else if (key == "window_scale") {
      used = value == "auto" ? (s.windowScale = 0.0, true) : ParseScale(value, &s.windowScale);
    } else if (key == "scaling") {
      used = false;
      for (int m = ScalingAuto; m <= ScalingFitSmooth; ++m)
        if (value == ScalingNames[m]) {
          s.scaling = m;
          used = true;
        }
    } else if (key == "show_frame_rate") {
      used = ParseYesNo(value, &s.screen.showFrameRate);
    } else if (key == "gentle_screens") {
      used = ParseYesNo(value, &s.screen.gentle);
    } else {
      known = false;
      for (int n = 0; n < BindingCount; ++n) {
        if (key == std::string("key_") + BindingNames[n]) {
          known = true;
          used = ParseKeys(value, n, s.bindings.key[n]);
        } else if (n != ButtonOk && n != ButtonCancel && key == std::string("pad_") + BindingNames[n]) {
          known = true;
          used = ParsePadBit(value, &s.bindings.padBit[n]);
        }
      }
    }
    if (!known) {
      // Kept as it stands (a newer version's option), used by nothing.
      if (key.empty()) {
        ++junkLines;
      } else if (s.unknownLines.size() + line.size() + MaxLineBytes * 2 < MaxOptionsBytes) {
        // (room left for the known keys, so that the file as written is read whole)
        s.unknownLines += line + "\n";
      }
    } else if (!used) {
      Complain(complaints, "options: " + key + " = " + Shown(value) + " cannot be used; it keeps its default");
    }
  }
  if (junkLines > 0)
    Complain(complaints, "options: " + std::to_string(junkLines) + " line" + (junkLines > 1 ? "s" : "") +
                             " that are not \"key = value\" ignored");
  ResolveKeyClashes(&s.bindings, complaints);
}

std::string FormatOptionsText(const GameSettings& s) {
  std::string text =
      "# Quill Marsh options. The game writes this file when an option changes;\n"
      "# a value it cannot use keeps its default. The pad's Ok and Cancel are in data/sd/cfg.zq.\n";
  char line[128];
  text += std::string("fullscreen = ") + (s.fullscreen ? "yes" : "no") + "\n";
  if (s.windowScale > 0.0) {
    snprintf(line, sizeof line, "window_scale = %g\n", s.windowScale);
    text += line;
  } else {
    text += "window_scale = auto\n";
  }
  text += std::string("scaling = ") + ScalingNames[s.scaling >= 0 && s.scaling <= 3 ? s.scaling : 0] + "\n";
  text += std::string("show_frame_rate = ") + (s.screen.showFrameRate ? "yes" : "no") + "\n";
  text += std::string("gentle_screens = ") + (s.screen.gentle ? "yes" : "no") + "\n";
  for (int n = 0; n < BindingCount; ++n) {
    text += std::string("key_") + BindingNames[n] + " =";
    bool any = false;
    for (int k : s.bindings.key[n])
      if (k) {
        text += " " + KeyName(k);
        any = true;
      }
    text += any ? "\n" : " none\n";
  }
  for (int n = 0; n < BindingCount; ++n) {
    if (n == ButtonOk || n == ButtonCancel) continue;
    const int bit = s.bindings.padBit[n];
    text += std::string("pad_") + BindingNames[n] + " = " + (bit < 0 ? "none" : std::to_string(bit)) + "\n";
  }
  text += s.unknownLines;
  return text;
}

namespace {
// A data set of the folder's own, not a link to an installed one.
bool HoldsOwnDataSet() {
  struct stat st;
  if (lstat("data.zq", &st) == 0 && S_ISREG(st.st_mode)) return true;
  return lstat("data/res", &st) == 0 && S_ISDIR(st.st_mode);
}

std::string ConfigFolder() {
  const char* xdg = getenv("XDG_CONFIG_HOME");
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/quillmarsh";
  const char* home = getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.config/quillmarsh";
  return "";
}
}  // namespace

std::string OptionsPath() {
  if (HoldsOwnDataSet()) return std::string(SaveFolder) + "/options.ini";
  const std::string folder = ConfigFolder();
  // No home to keep options in: beside the saves.
  return folder.empty() ? std::string(SaveFolder) + "/options.ini" : folder + "/options.ini";
}

void LoadOptions() {
  const std::string path = OptionsPath();
  FILE* file = fopen(path.c_str(), "rb");
  if (!file) return;  // none yet: the defaults
  std::string text(MaxOptionsBytes + 1, '\0');
  const size_t got = fread(&text[0], 1, text.size(), file);
  fclose(file);
  std::string complaints;
  const int32_t ok = gameSettings.bindings.padBit[ButtonOk], cancel = gameSettings.bindings.padBit[ButtonCancel];
  ParseOptionsText(text.data(), got, &gameSettings, &complaints);
  gameSettings.bindings.padBit[ButtonOk] = ok;
  gameSettings.bindings.padBit[ButtonCancel] = cancel;
  size_t at = 0;
  while (at < complaints.size()) {
    const size_t end = complaints.find('\n', at);
    LogLine("%s (%s)", complaints.substr(at, end - at).c_str(), path.c_str());
    at = end + 1;
  }
}

bool SaveOptions() {
  const std::string path = OptionsPath();
  const size_t slash = path.rfind('/');
  if (slash != std::string::npos && path.compare(0, strlen(SaveFolder), SaveFolder) != 0) {
    // The configuration folder and its parents, as mkdir -p makes them.
    const std::string folder = path.substr(0, slash);
    for (size_t at = 1; at <= folder.size(); ++at)
      if (at == folder.size() || folder[at] == '/') mkdir(folder.substr(0, at).c_str(), 0700);
  }
  const std::string text = FormatOptionsText(gameSettings);
  return WriteSaveFile(path.c_str(), text.data(), static_cast<uint32_t>(text.size()));
}
