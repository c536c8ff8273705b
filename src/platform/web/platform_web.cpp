// The web backend: the game in a browser page, on what the browser offers.
//
// One thread only. The scenes keep their own frame loops: a sleep hands the
// page back to the browser (emscripten_sleep, the program's stack kept by
// Asyncify) and the browser's events land here between frames. The picture
// goes to a 2D canvas that the page letterboxes; keys come from the page's key
// events, pads from the Gamepad API, sound from a Web Audio node that pulls the
// mixer, started by the first key press as browsers require. The save folder
// data/sd lives in IndexedDB and is written back whenever its files change.
#include <emscripten.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/web/web.h"

namespace {

struct Web {
  bool windowOpen = false;
  uint8_t keys[256] = {};
  uint8_t tapped[256] = {};
  bool tappedSeen = false;
  std::vector<uint8_t> rgba;
  plat::AudioCallback audioCallback = nullptr;
  void* audioUser = nullptr;
  std::vector<int16_t> audioBuffer;
  uint64_t presents = 0;
  bool sleptSincePresent = false;
  // Unpaced (a test switch of the page's address): a clock of its own that
  // only sleeps move, the mixer pulled as that clock moves instead of by the
  // browser's sound, and the page given back only now and then.
  bool unpaced = false;
  uint64_t clockMs = 0;
  double clockOffsetMs = 0;    // paced after an unpaced start: the clock goes on from there
  int64_t calendarStart = -1;  // unpaced with a calendar of its own: its first second
  uint64_t audioOpenedAtMs = 0;
  uint64_t audioPulled = 0;
  double lastYieldMs = 0;
  double lastShownMs = -1e9;
  bool pictureLatched = false;  // the next picture's showing was decided before it was drawn
  bool pictureDue = false;
};

Web& W() {
  static Web web;
  return web;
}

}  // namespace

// ---- called from the page's script ----

extern "C" {

EMSCRIPTEN_KEEPALIVE void qm_web_key(int usage, int down) {
  if (usage <= 0 || usage >= 256) return;
  Web& w = W();
  if (down) {
    w.keys[usage] = 1;
    w.tapped[usage] = 1;  // a press released before the next read still counts once
  } else {
    w.keys[usage] = 0;
  }
}

EMSCRIPTEN_KEEPALIVE void qm_web_keys_released() { memset(W().keys, 0, sizeof W().keys); }

// Fills `frames` stereo frames (interleaved int16) at `out` from the mixer.
EMSCRIPTEN_KEEPALIVE int16_t* qm_web_audio_pull(int frames) {
  Web& w = W();
  if (frames <= 0 || frames > 65536) return nullptr;
  w.audioBuffer.assign(static_cast<size_t>(frames) * 2, 0);
  if (w.audioCallback) w.audioCallback(w.audioUser, w.audioBuffer.data(), frames);
  return w.audioBuffer.data();
}

EMSCRIPTEN_KEEPALIVE double qm_web_presents() { return static_cast<double>(W().presents); }
}

// ---- the page's side ----

// The page's JavaScript, kept as written.
// clang-format off
EM_JS(void, WebStartup, (), {
  var q = Module.qm = Module.qm || {};
  q.pads = [];
  q.saveState = "";
  q.syncing = false;
  q.synced = false;
  // Save folder in IndexedDB, read back before the game starts.
  try {
    FS.mkdir("/data");
  } catch (e) {}
  try {
    FS.mkdir("/data/sd");
  } catch (e) {}
  try {
    FS.mount(IDBFS, {}, "/data/sd");
    FS.syncfs(true, function(err) {
      q.synced = true;
      q.saveState = q.listSaves();
    });
  } catch (e) {
    q.synced = true;
  }
  q.listSaves = function() {
    var s = "";
    try {
      var names = FS.readdir("/data/sd");
      names.sort();
      for (var i = 0; i < names.length; ++i) {
        if (names[i] == "." || names[i] == "..") continue;
        var st = FS.stat("/data/sd/" + names[i]);
        s += names[i] + ":" + st.size + ":" + st.mtime.getTime() + ";";
      }
    } catch (e) {}
    return s;
  };
  // Writes the save folder back when its files changed since the last look.
  q.saveIfChanged = function() {
    if (!q.synced || q.syncing) return;
    var now = q.listSaves();
    if (now == q.saveState) return;
    q.syncing = true;
    FS.syncfs(false, function(err) {
      q.syncing = false;
      if (!err) q.saveState = now;
    });
  };
  window.addEventListener("pagehide", function() { q.saveIfChanged(); });
  // The save folder for the page around the game: export the score table and
  // replays as the desktop's files, import files made elsewhere.
  var plainName = /^[A-Za-z0-9_.-]{1,64}[.]zq$/;
  window.qmSaves = {
    list: function() {
      try {
        return FS.readdir("/data/sd").filter(function(n) { return plainName.test(n); }).sort();
      } catch (e) {
        return [];
      }
    },
    read: function(name) { return plainName.test(name) ? FS.readFile("/data/sd/" + name) : null; },
    // Files the page set aside after a failed start ("NAME.set-aside"), kept for download.
    setAside: function() {
      try {
        return FS.readdir("/data/sd").filter(function(n) { return /^[A-Za-z0-9_.-]{1,64}[.]zq[.]set-aside$/.test(n); }).sort();
      } catch (e) {
        return [];
      }
    },
    // Bytes of one file under its own name; the game reads it on its next start.
    write: function(name, bytes) {
      if (!plainName.test(name) || bytes.length > (4 << 20)) return false;
      FS.writeFile("/data/sd/" + name, bytes);
      return true;
    },
    flush: function() {
      return new Promise(function(resolve) {
        FS.syncfs(false, function(err) {
          q.saveState = q.listSaves();
          resolve(!err);
        });
      });
    }
  };
  // Keys by their labels: a letter key is the key that shows that letter;
  // keys without a character (arrows, Escape) by their place.
  var named = {
    Escape: 41, Enter: 40, Backspace: 42, Tab: 43, Space: 44, ArrowRight: 79, ArrowLeft: 80,
    ArrowDown: 81, ArrowUp: 82, ShiftLeft: 225, ShiftRight: 229, ControlLeft: 224, ControlRight: 228,
    AltLeft: 226, AltRight: 230, F1: 58, F2: 59, F3: 60, F4: 61, F5: 62, F6: 63, F7: 64, F8: 65,
    F9: 66, F10: 67, F11: 68, F12: 69
  };
  q.usage = function(e) {
    if (e.key && e.key.length == 1) {
      var c = e.key.toLowerCase().charCodeAt(0);
      if (c >= 97 && c <= 122) return 4 + c - 97;
      if (c >= 49 && c <= 57) return 30 + c - 49;
      if (c == 48) return 39;
    }
    if (named[e.code]) return named[e.code];
    var m = /^Key([A-Z])$/.exec(e.code || "");
    if (m) return 4 + m[1].charCodeAt(0) - 65;
    return 0;
  };
  q.down = {};
  // While the page asks something (an open dialog), its keys are the dialog's.
  q.pageAsks = function() { return !!document.querySelector("dialog[open]"); };
  window.addEventListener("keydown", function(e) {
    var u = q.usage(e);
    if (q.startAudio) q.startAudio();
    if (q.pageAsks()) return;
    if (!e.repeat && e.code == "KeyE") q.request = 1;
    if (!e.repeat && e.code == "KeyI") q.request = 2;
    if (!u) return;
    e.preventDefault();
    if (e.repeat) return;
    q.down[e.code] = u;
    Module._qm_web_key(u, 1);
  }, true);
  window.addEventListener("keyup", function(e) {
    // Release what this key pressed, even when its label changed meanwhile.
    if (q.pageAsks() && !q.down[e.code]) return;
    var u = q.down[e.code] || q.usage(e);
    delete q.down[e.code];
    if (!u) return;
    e.preventDefault();
    Module._qm_web_key(u, 0);
  }, true);
  window.addEventListener("blur", function() {
    q.down = {};
    Module._qm_web_keys_released();
  });
  ["pointerdown", "touchstart"].forEach(function(t) {
    window.addEventListener(t, function() { if (q.startAudio) q.startAudio(); }, true);
  });
});

EM_JS(int, WebUnpaced, (), {
  try {
    return new URLSearchParams(location.search).has("unpaced") ? 1 : 0;
  } catch (e) {
    return 0;
  }
});

// A number the page's address gives (as "?NAME=DIGITS"), or -1. Test
// switches, with "?unpaced": "paced-from=FRAME" paces the frames again from
// FRAME on; "calendar=SECONDS" starts the calendar there, in UTC, moving
// with the page's own clock.
EM_JS(double, WebNumberSwitch, (const char* name), {
  try {
    var v = new URLSearchParams(location.search).get(UTF8ToString(name));
    return v !== null && /^[0-9]{1,12}$/.test(v) ? Number(v) : -1;
  } catch (e) {
    return -1;
  }
});

EM_JS(void, WebReportEvent, (const char* line), {
  var q = Module.qm;
  (q.events = q.events || []).push(UTF8ToString(line));
});

EM_JS(void, WebReportFrame, (double frame), { Module.qm.frame = frame; });

EM_JS(int, WebTakeRequest, (), {
  var q = Module.qm;
  var r = q.request || 0;
  q.request = 0;
  return r;
});

EM_JS(void, WebShowHint, (const char* text), {
  var s = UTF8ToString(text);
  if (Module.showHint) Module.showHint(s);
});

EM_JS(void, WebOfferFile, (const char* path), {
  var p = UTF8ToString(path);
  if (Module.offerFile) Module.offerFile(p.substring(p.lastIndexOf("/") + 1), FS.readFile(p));
});

EM_JS(void, WebChooseFiles, (), {
  if (Module.chooseFiles) Module.chooseFiles();
});

EM_JS(void, WebShowSoundNotice, (const uint8_t* png, int size), {
  if (Module.showSoundNotice) Module.showSoundNotice(HEAPU8.slice(png, png + size));
});

EM_JS(void, WebSetPageLanguage, (int language), {
  if (Module.setLanguage) Module.setLanguage(language);
});

EM_JS(int, WebSavesReady, (), { return Module.qm && Module.qm.synced ? 1 : 0; });

EM_JS(void, WebSaveIfChanged, (), {
  if (Module.qm && Module.qm.saveIfChanged) Module.qm.saveIfChanged();
});

EM_JS(void, WebWindowOpen, (int width, int height, const char* title), {
  var q = Module.qm;
  var canvas = Module.canvas || document.getElementById("canvas");
  canvas.width = width;
  canvas.height = height;
  q.canvas = canvas;
  q.ctx = canvas.getContext("2d", {alpha: false});
  q.image = q.ctx.createImageData(width, height);
  document.title = UTF8ToString(title);
  if (Module.onWindowOpen) Module.onWindowOpen(canvas);
});

EM_JS(void, WebSetTitle, (const char* title), { document.title = UTF8ToString(title); });

EM_JS(void, WebPresent, (const uint8_t* rgba, int width, int height), {
  var q = Module.qm;
  if (!q.ctx) return;
  if (q.image.width != width || q.image.height != height) {
    q.canvas.width = width;
    q.canvas.height = height;
    q.image = q.ctx.createImageData(width, height);
  }
  q.image.data.set(HEAPU8.subarray(rgba, rgba + width * height * 4));
  q.ctx.putImageData(q.image, 0, 0);
  // Pictures shown more than one and a half frames after the one before.
  var now = performance.now();
  if (q.lastShownAt && now - q.lastShownAt > 48) q.lateFrames = (q.lateFrames || 0) + 1;
  q.lastShownAt = now;
  if (!q.firstFrameMs) {
    q.firstFrameMs = performance.now();
    if (Module.onFirstFrame) Module.onFirstFrame(q.firstFrameMs);
  }
});

EM_JS(double, WebNowMs, (), { return performance.now(); });

// Waits until `untilMs` (performance.now()) on the browser's animation
// frames, the last stretch shorter than a frame on a timer: the game keeps
// its own 32 ms frame while the page paints at the display's rate, and a page
// the browser hides (no animation frames) waits with it.
// (The program resumes through the runtime's own timer wrapper, which ends
// the program cleanly when it exits from there.)
EM_JS(void, WebWaitUntil, (double untilMs), {
  Asyncify.handleSleep(function(wakeUp) {
    var step = function() {
      var left = untilMs - performance.now();
      if (left < 17)
        safeSetTimeout(wakeUp, Math.max(0, left));
      else
        requestAnimationFrame(step);
    };
    step();
  });
});

EM_JS(double, WebDateMs, (), { return Date.now(); });
EM_JS(void, WebLocalDate, (double ms, int32_t* out), {
  var d = new Date(ms);
  HEAP32[(out >> 2) + 0] = d.getFullYear();
  HEAP32[(out >> 2) + 1] = d.getMonth() + 1;
  HEAP32[(out >> 2) + 2] = d.getDate();
  HEAP32[(out >> 2) + 3] = d.getHours();
  HEAP32[(out >> 2) + 4] = d.getMinutes();
  HEAP32[(out >> 2) + 5] = d.getSeconds();
});

// Pads through the Gamepad API in its standard mapping; each pad is five
// int32: x, y (-32768..32767), button bits in the controller order of
// PadState. Returns the number of pads (at most `max`).
EM_JS(int, WebReadPads, (int32_t* out, int max), {
  if (!navigator.getGamepads) return 0;
  var list = navigator.getGamepads();
  var order = [0, 1, 2, 3, 9, 10, -1, -1, 4, 6, 7, 8, 11, 12, 13, 14, 5];
  var n = 0;
  for (var i = 0; i < list.length && n < max; ++i) {
    var g = list[i];
    if (!g || !g.connected) continue;
    var axis = function(k) {
      var v = g.axes.length > k ? g.axes[k] : 0;
      v = Math.max(-1, Math.min(1, v));
      return v < 0 ? Math.round(v * 32768) : Math.round(v * 32767);
    };
    var bits = 0;
    for (var b = 0; b < g.buttons.length && b < order.length; ++b) {
      var to = order[b];
      if (to >= 0 && g.buttons[b] && g.buttons[b].pressed) bits |= 1 << to;
    }
    var at = (out >> 2) + n * 3;
    HEAP32[at] = axis(0);
    HEAP32[at + 1] = axis(1);
    HEAP32[at + 2] = bits;
    ++n;
  }
  return n;
});

// Web Audio: an audio worklet plays what the page's thread mixes. The
// worklet holds a queue of mixed blocks and counts the render quanta it had
// to leave silent (late); the page's thread keeps the queue about 120 ms
// ahead of the output's clock, topping it up from a timer and after each
// frame. Browsers let a page start sound only after the player touched it,
// so the context is made (or resumed) by the first key press.
EM_JS(void, WebAudioPrepare, (int rate), {
  var q = Module.qm;
  var ahead = Math.round(rate * 0.12);
  var worklet = "class QmOut extends AudioWorkletProcessor {" +
    " constructor() { super(); this.q = []; this.at = 0; this.late = 0; this.played = 0; this.started = false;" +
    "  this.port.onmessage = (e) => { this.q.push(e.data); }; }" +
    " process(inputs, outputs) {" +
    "  var l = outputs[0][0], r = outputs[0][1] || outputs[0][0], n = l.length, i = 0;" +
    "  while (i < n && this.q.length) {" +
    "   var b = this.q[0], k = Math.min(n - i, b.length / 2 - this.at);" +
    "   for (var j = 0; j < k; ++j) { l[i + j] = b[2 * (this.at + j)]; r[i + j] = b[2 * (this.at + j) + 1]; }" +
    "   i += k; this.at += k;" +
    "   if (this.at * 2 >= b.length) { this.q.shift(); this.at = 0; } }" +
    "  if (i > 0) this.started = true;" +
    "  if (i < n) { l.fill(0, i); r.fill(0, i); if (this.started) ++this.late; }" +
    "  this.played += n;" +
    "  if ((currentFrame & 8191) < n) this.port.postMessage({late: this.late, played: this.played});" +
    "  return true; } }" +
    "registerProcessor('qm-out', QmOut);";
  // Mixes what the output will need within the next `ahead` frames.
  q.feedAudio = function() {
    var ctx = q.audio;
    if (!q.audioNode || !q.audioOn || ctx.state != "running") return;
    var want = Math.round(ctx.currentTime * ctx.sampleRate) + ahead;
    if (q.audioSent < want - 4 * ahead) q.audioSent = want - ahead;  // after a long stall: start afresh
    var frames = want - q.audioSent;
    if (frames < 256) return;
    var p = Module._qm_web_audio_pull(frames);
    if (!p) return;
    var s = HEAP16.subarray(p >> 1, (p >> 1) + frames * 2);
    var out = new Float32Array(frames * 2);
    var peak = 0;
    for (var i = 0; i < frames * 2; ++i) {
      out[i] = s[i] / 32768;
      peak = Math.max(peak, Math.abs(s[i]));
    }
    q.audioNode.port.postMessage(out, [out.buffer]);
    q.audioSent += frames;
    q.audioBlocks = (q.audioBlocks || 0) + 1;
    q.audioPeak = Math.max(q.audioPeak || 0, peak);
  };
  q.startAudio = function() {
    try {
      if (!q.audio) {
        var Ctx = window.AudioContext || window.webkitAudioContext;
        if (!Ctx) return;
        var ctx = new Ctx({sampleRate: rate});
        q.audio = ctx;
        var url = URL.createObjectURL(new Blob([worklet], {type: "text/javascript"}));
        ctx.audioWorklet.addModule(url).then(function() {
          var node = new AudioWorkletNode(ctx, "qm-out", {numberOfInputs: 0, outputChannelCount: [2]});
          node.port.onmessage = function(e) {
            q.audioLate = e.data.late;
            q.audioPlayed = e.data.played;
          };
          node.connect(ctx.destination);
          q.audioSent = Math.round(ctx.currentTime * ctx.sampleRate);
          q.audioNode = node;
          setInterval(q.feedAudio, 20);
        });
      }
      if (q.audio.state != "running") q.audio.resume();
    } catch (e) {}
  };
});

EM_JS(void, WebFeedAudio, (), {
  if (Module.qm.feedAudio) Module.qm.feedAudio();
});

EM_JS(void, WebAudioSet, (int on), { Module.qm.audioOn = !!on; });
// clang-format on

namespace plat {

bool Startup() {
  WebStartup();
  W().unpaced = WebUnpaced() != 0;
  if (W().unpaced) W().calendarStart = static_cast<int64_t>(WebNumberSwitch("calendar"));
  WebAudioPrepare(AudioRate);
  // The saves are read from IndexedDB before anything looks at them.
  for (int i = 0; i < 500 && !WebSavesReady(); ++i) emscripten_sleep(10);
  return true;
}

void Shutdown() {
  WebSaveIfChanged();
  WebAudioSet(0);
}

void ExpectProcessEnd() {}

std::string OsDescription() { return "Web browser"; }
std::string CpuDescription() { return "WebAssembly"; }

uint64_t TicksMs() {
  const Web& w = W();
  return w.unpaced ? w.clockMs : static_cast<uint64_t>(WebNowMs() + w.clockOffsetMs);
}
uint64_t TicksUs() {
  const Web& w = W();
  return w.unpaced ? w.clockMs * 1000 : static_cast<uint64_t>((WebNowMs() + w.clockOffsetMs) * 1000.0);
}

namespace {
// Unpaced: the sound the clock's advance owes the output, pulled from the
// mixer in blocks and dropped (the music's progress is what the game waits on).
void PullOwedAudio() {
  Web& w = W();
  if (!w.audioCallback) return;
  const uint64_t owed = (w.clockMs - w.audioOpenedAtMs) * AudioRate / 1000;
  uint64_t due = owed > w.audioPulled ? owed - w.audioPulled : 0;
  w.audioPulled += due;
  while (due > 0) {
    const int n = static_cast<int>(due > 1024 ? 1024 : due);
    w.audioBuffer.assign(static_cast<size_t>(n) * 2, 0);
    w.audioCallback(w.audioUser, w.audioBuffer.data(), n);
    due -= static_cast<uint64_t>(n);
  }
}
}  // namespace

void SleepMs(uint32_t ms) {
  Web& w = W();
  w.sleptSincePresent = true;
  if (!w.unpaced) {
    if (ms < 4)
      emscripten_sleep(ms);
    else
      WebWaitUntil(WebNowMs() + ms);
    return;
  }
  w.clockMs += ms;
  PullOwedAudio();
  // The browser paints and runs its events only when the page is given back.
  const double now = WebNowMs();
  if (now - w.lastYieldMs >= 25) {
    emscripten_sleep(0);
    w.lastYieldMs = WebNowMs();
  }
}

void SleepUntilUs(uint64_t deadlineUs) {
  Web& w = W();
  if (!w.unpaced) {
    const double untilMs = static_cast<double>(deadlineUs) / 1000.0 - w.clockOffsetMs;
    if (untilMs > WebNowMs()) {
      w.sleptSincePresent = true;
      WebWaitUntil(untilMs);
    }
    return;
  }
  const uint64_t deadlineMs = (deadlineUs + 999) / 1000;
  if (deadlineMs > w.clockMs) SleepMs(static_cast<uint32_t>(deadlineMs - w.clockMs));
}

int64_t CalendarSeconds() {
  const Web& w = W();
  if (w.calendarStart >= 0) return w.calendarStart + static_cast<int64_t>(plat::TicksMs() / 1000);
  return static_cast<int64_t>(WebDateMs() / 1000.0);
}

CalendarDate LocalCalendarDate() {
  if (W().calendarStart >= 0) {
    const time_t now = static_cast<time_t>(CalendarSeconds());
    struct tm t;
    gmtime_r(&now, &t);
    return CalendarDate{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
  }
  int32_t v[6] = {};
  WebLocalDate(static_cast<double>(CalendarSeconds()) * 1000.0, v);
  return CalendarDate{v[0], v[1], v[2], v[3], v[4], v[5]};
}

std::string WindowOpenError() { return ""; }

bool WindowOpen(const WindowDesc& desc) {
  Web& w = W();
  WebWindowOpen(desc.width, desc.height, desc.title ? desc.title : "");
  w.windowOpen = true;
  return true;
}

void WindowClose() { W().windowOpen = false; }
void WindowHide() {}
bool WindowExists() { return W().windowOpen; }
bool WindowShown() { return W().windowOpen; }
void WindowSetTitle(const char* title) { WebSetTitle(title ? title : ""); }
// The page always shows the whole picture, letterboxed in the window.
bool WindowSetFullscreen(bool, double) { return W().windowOpen; }
void WindowSetScaling(int) {}  // the page's canvas keeps its pixels sharp
void WindowSetIcon(const uint32_t*, int, int) {}

bool PollEvent(Event* event) {
  event->kind = Event::None;
  if (W().tappedSeen) {
    memset(W().tapped, 0, sizeof W().tapped);
    W().tappedSeen = false;
  }
  return false;
}

bool Present(const uint32_t* pixels, int width, int height, int pitch, bool) {
  Web& w = W();
  if (!w.windowOpen || width <= 0 || height <= 0) return false;
  if (w.unpaced) {
    // Frames come many times faster than shown: the canvas gets about 30 a second.
    ++w.presents;
    const double now = WebNowMs();
    const bool due = w.pictureLatched ? w.pictureDue : now - w.lastShownMs >= 33;
    w.pictureLatched = false;
    if (!due) return true;
    w.lastShownMs = now;
  }
  w.rgba.resize(static_cast<size_t>(width) * height * 4);
  uint8_t* out = w.rgba.data();
  for (int y = 0; y < height; ++y) {
    const uint32_t* row = pixels + static_cast<size_t>(y) * pitch;
    for (int x = 0; x < width; ++x) {
      const uint32_t p = row[x];
      *out++ = static_cast<uint8_t>(p >> 16);
      *out++ = static_cast<uint8_t>(p >> 8);
      *out++ = static_cast<uint8_t>(p);
      *out++ = 255;
    }
  }
  WebPresent(w.rgba.data(), width, height);
  if (w.unpaced) return true;
  WebFeedAudio();
  ++w.presents;
  // A late frame is not slept before it is shown; the browser only paints
  // and delivers keys when the program gives the page back, so do that here.
  if (!w.sleptSincePresent) emscripten_sleep(0);
  w.sleptSincePresent = false;
  // About every two seconds: write the save folder back if it changed.
  if (w.presents % 64 == 0) WebSaveIfChanged();
  return true;
}

void KeyboardState(uint8_t state[256]) {
  Web& w = W();
  for (int i = 0; i < 256; ++i) state[i] = w.keys[i] | w.tapped[i];
  w.tappedSeen = true;
}

int PadCount() {
  int32_t pads[MaxPads * 3];
  return WebReadPads(pads, MaxPads);
}

bool PadRead(int index, PadState* state) {
  int32_t pads[MaxPads * 3];
  const int count = WebReadPads(pads, MaxPads);
  if (index < 0 || index >= count) return false;
  state->axisX = static_cast<int16_t>(pads[index * 3]);
  state->axisY = static_cast<int16_t>(pads[index * 3 + 1]);
  state->buttons = static_cast<uint32_t>(pads[index * 3 + 2]);
  return true;
}

bool AudioOpen(AudioCallback callback, void* user) {
  Web& w = W();
  w.audioCallback = callback;
  w.audioUser = user;
  w.audioPulled = 0;
  w.audioOpenedAtMs = w.clockMs;
  WebAudioSet(w.unpaced ? 0 : 1);
  return true;
}

void AudioClose() {
  Web& w = W();
  WebAudioSet(0);
  w.audioCallback = nullptr;
  w.audioUser = nullptr;
}

bool AudioReopen() {
  Web& w = W();
  w.audioPulled = 0;
  w.audioOpenedAtMs = w.clockMs;
  return w.audioCallback != nullptr;
}

// The page has one thread: the layer does its work on the game's own.
Thread* ThreadStart(void (*)(void*), void*, const char*) { return nullptr; }
void ThreadJoin(Thread*) {}

// One page, one game: a second tab keeps its own copy of the saves' state.
int InstanceLockAcquire(const char*) { return 0; }
void InstanceLockRelease(int) {}

}  // namespace plat

namespace web {

bool Unpaced() { return W().unpaced; }

long PacedFromFrame() { return W().unpaced ? static_cast<long>(WebNumberSwitch("paced-from")) : -1; }

void EndUnpaced() {
  Web& w = W();
  if (!w.unpaced) return;
  w.clockOffsetMs = static_cast<double>(w.clockMs) - WebNowMs();
  w.unpaced = false;
  w.pictureLatched = false;
  if (w.audioCallback) WebAudioSet(1);
}

bool PictureDue() {
  Web& w = W();
  if (!w.unpaced) return true;
  w.pictureLatched = true;
  w.pictureDue = WebNowMs() - w.lastShownMs >= 33;
  return w.pictureDue;
}

void ScriptKey(int usage, bool down) {
  if (usage > 0 && usage < 256) W().keys[usage] = down ? 1 : 0;
}

void ReportEvent(const char* line) { WebReportEvent(line); }

Request TakeRequest() {
  const int r = WebTakeRequest();
  return r == 1 ? Request::Export : r == 2 ? Request::Import : Request::None;
}

void ShowHint(const char* text) { WebShowHint(text ? text : ""); }

void OfferFiles(const char* const* paths, int count) {
  for (int i = 0; i < count; ++i) WebOfferFile(paths[i]);
}

void ChooseFilesToImport() { WebChooseFiles(); }
void ShowSoundNotice(const uint8_t* png, uint32_t size) { WebShowSoundNotice(png, static_cast<int>(size)); }
void SetPageLanguage(int language) { WebSetPageLanguage(language); }
void ReportFrame(uint32_t frame) { WebReportFrame(static_cast<double>(frame)); }

}  // namespace web
