// Drives the web page in Debian's Chromium (headless) and reports as JSON.
//   node page_driver.mjs PAGE_DIR REFS_DIR OUT_DIR IMPORT_DIR [WHOLE_DIR]
// PAGE_DIR holds the built page, REFS_DIR the headless renders ref-NAME.png;
// OUT_DIR gets a screenshot per screen reached and result.json.
// WHOLE_DIR holds plan.json and the key scripts it names (keys/): whole games
// played unpaced, each in a browser profile of its own; their events and
// saves go to OUT_DIR/whole/NAME/.
import http from "node:http";
import fs from "node:fs";
import path from "node:path";
import puppeteer from "puppeteer-core";

const [pageDir, refsDir, outDir, importDir, wholeDir] = process.argv.slice(2);
const TOLERANCE = 0.03;
const result = {screens: {}, errors: []};
const types = {".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm",
               ".data": "application/octet-stream", ".png": "image/png"};

const server = http.createServer((req, res) => {
  const url = decodeURIComponent(req.url.split("?")[0]);
  const file = url.startsWith("/refs/") ? path.join(refsDir, path.basename(url))
             : url.startsWith("/keys/") && wholeDir ? path.join(wholeDir, "keys", path.basename(url))
             : path.join(pageDir, url === "/" ? "index.html" : path.normalize(url));
  fs.readFile(file, (err, data) => {
    if (err) { res.writeHead(404); res.end(); return; }
    res.writeHead(200, {"Content-Type": types[path.extname(file)] || "application/octet-stream",
                        "Cache-Control": "no-store"});
    res.end(data);
  });
});
await new Promise(r => server.listen(0, "127.0.0.1", r));
const base = `http://127.0.0.1:${server.address().port}/`;

const launch = () => puppeteer.launch({
  executablePath: process.env.QM_CHROMIUM || "/usr/bin/chromium",
  headless: true,
  userDataDir: path.join(outDir, "profile"),
  args: ["--no-sandbox", "--disable-gpu", "--autoplay-policy=no-user-gesture-required", "--window-size=800,600"],
});
let browser = await launch();

function done(code) {
  fs.writeFileSync(path.join(outDir, "result.json"), JSON.stringify(result, null, 1));
  return browser.close().finally(() => { server.close(); process.exit(code); });
}

// Whole games: a key script played in the page (its events, score table and
// replay kept), then the desktop's saves imported and its replay played from
// the score browser (the events of that playback kept).
async function wholeGames() {
  const plan = JSON.parse(fs.readFileSync(path.join(wholeDir, "plan.json"), "utf8"));
  result.whole = {};
  for (const run of plan.runs) {
    const out = path.join(outDir, "whole", run.name);
    fs.mkdirSync(path.join(out, "sd"), {recursive: true});
    const context = await browser.createBrowserContext();
    const p = await context.newPage();
    p.on("pageerror", e => result.errors.push(run.name + ": " + String(e)));
    const started = Date.now();
    // Plays a key script unpaced until the frame counter passes `frame` (or,
    // with `until`, an event matches it and `frame` more frames went by).
    const play = async (keys, frame, until) => {
      await p.goto(base + "?unpaced&calendar=" + plan.calendar + "&keys=keys/" + keys, {waitUntil: "load"});
      await p.waitForFunction((frame, until) => {
        const q = window.Module && Module.qm;
        if (!q || q.frame === undefined) return false;
        if (!until) return q.frame >= frame;
        const hit = (q.events || []).find(e => new RegExp(until).test(e));
        return hit !== undefined && q.frame >= parseInt(hit, 10) + frame;
      }, {timeout: 900000, polling: 500}, frame, until || "");
      return p.evaluate(() => Module.qm.events.slice());
    };
    for (const prep of run.prepare || []) {
      await play(prep.keys, prep.frames);
      await p.evaluate(() => window.qmSaves.flush());
    }
    const t0 = Date.now();
    const events = await play(run.keys, run.frames);
    const seconds = (Date.now() - t0) / 1000;
    await p.screenshot({path: path.join(out, "played.png")});
    fs.writeFileSync(path.join(out, "events.txt"), events.join("\n") + "\n");
    for (const name of await p.evaluate(() => window.qmSaves.list())) {
      const bytes = await p.evaluate(n => Array.from(window.qmSaves.read(n)), name);
      fs.writeFileSync(path.join(out, "sd", name), Buffer.from(bytes));
    }
    for (const name of fs.readdirSync(run.importDir).filter(n => n.endsWith(".zq"))) {
      const bytes = Array.from(fs.readFileSync(path.join(run.importDir, name)));
      if (!await p.evaluate((n, b) => window.qmSaves.write(n, new Uint8Array(b)), name, bytes))
        throw new Error("whole game " + run.name + ": the page refused to import " + name);
    }
    await p.evaluate(() => window.qmSaves.flush());
    const t1 = Date.now();
    const playback = await play(run.playbackKeys, 30, " scene StaffRollScene$");
    await p.screenshot({path: path.join(out, "playback.png")});
    fs.writeFileSync(path.join(out, "playback.txt"), playback.join("\n") + "\n");
    result.whole[run.name] = {frames: run.frames, seconds, framesPerSecond: run.frames / seconds,
                              playbackSeconds: (Date.now() - t1) / 1000, totalSeconds: (Date.now() - started) / 1000};
    await context.close();
  }
}

try {
  const page = await browser.newPage();
  await page.setViewport({width: 800, height: 600});
  page.on("pageerror", e => result.errors.push(String(e)));
  page.on("console", m => { if (m.type() === "error") result.errors.push(m.text()); });

  // Mean absolute difference (0..1) of the canvas's picture and a reference.
  const difference = (name, on = page) => on.evaluate(async (name) => {
    const img = new Image();
    img.src = "/refs/ref-" + name + ".png";
    await img.decode();
    const c = document.createElement("canvas");
    c.width = 640; c.height = 480;
    const g = c.getContext("2d");
    g.drawImage(img, 0, 0);
    const want = g.getImageData(0, 0, 640, 480).data;
    const game = document.getElementById("canvas");
    const have = game.getContext("2d").getImageData(0, 0, 640, 480).data;
    let sum = 0;
    for (let i = 0; i < want.length; i += 4)
      sum += Math.abs(want[i] - have[i]) + Math.abs(want[i + 1] - have[i + 1]) + Math.abs(want[i + 2] - have[i + 2]);
    return sum / (640 * 480 * 3 * 255);
  }, name);

  async function waitScreen(name, timeoutMs = 60000, on = page) {
    const start = Date.now();
    let best = 1;
    while (Date.now() - start < timeoutMs) {
      const d = await difference(name, on);
      best = Math.min(best, d);
      if (d <= TOLERANCE) {
        await on.screenshot({path: path.join(outDir, name + ".png")});
        result.screens[name] = {difference: d, afterMs: Date.now() - start};
        return true;
      }
      await new Promise(r => setTimeout(r, 100));
    }
    await on.screenshot({path: path.join(outDir, name + "-missed.png")});
    result.screens[name] = {difference: best, missed: true};
    throw new Error(`the ${name} screen never showed (closest mean difference ${best.toFixed(4)})`);
  }

  async function key(name, on = page) {
    await on.keyboard.down(name);
    await new Promise(r => setTimeout(r, 120));
    await on.keyboard.up(name);
    await new Promise(r => setTimeout(r, 100));
  }

  const t0 = Date.now();
  await page.goto(base, {waitUntil: "load"});
  await page.waitForFunction(() => window.qmFirstFrameMs !== undefined, {timeout: 60000});
  result.firstFrameMs = await page.evaluate(() => window.qmFirstFrameMs);
  result.loadWallMs = Date.now() - t0;

  // Before any key the page says how to get sound: the data set's notice,
  // shown until sound runs.
  await page.waitForFunction(() => {
    const img = document.getElementById("sound");
    return !img.hidden && img.complete && img.naturalWidth > 0;
  }, {timeout: 20000}).catch(() => { throw new Error("no sound notice before the first key"); });
  result.soundNotice = await page.evaluate(() => {
    const img = document.getElementById("sound");
    return {width: img.naturalWidth, height: img.naturalHeight, alt: img.alt};
  });
  await waitScreen("language");
  await key("ArrowDown");  // English
  // The first key started the sound: the notice has gone.
  await page.waitForFunction(() => document.getElementById("sound").hidden, {timeout: 20000})
      .catch(() => { throw new Error("the sound notice stayed after the first key"); });
  await waitScreen("language-english");
  await key("z");
  await waitScreen("title-english");

  // The language choice is saved: after a reload the cursor starts on it.
  await new Promise(r => setTimeout(r, 3000));  // the save folder is written back every two seconds
  await page.reload({waitUntil: "load"});
  await page.waitForFunction(() => window.qmFirstFrameMs !== undefined, {timeout: 60000});
  await waitScreen("language-english");
  await key("z");
  await waitScreen("title-english");
  await key("z");
  await waitScreen("title-menu-english");
  await key("z");
  await waitScreen("how-to-english");
  await key("z");
  await waitScreen("purpose-english");
  await key("z");
  for (let k = 0; k < 16; ++k) {  // the opening novel scene, one press per command
    await new Promise(r => setTimeout(r, 250));
    await key("z");
  }
  // The first stage runs: frames keep coming and the picture changes.
  // Frames a second and the page's main-thread busy share while the stage runs.
  const m0 = await page.metrics();
  const presents = await page.evaluate(() => Module._qm_web_presents());
  await new Promise(r => setTimeout(r, 4000));
  const later = await page.evaluate(() => Module._qm_web_presents());
  const m1 = await page.metrics();
  result.stageFramesIn4s = later - presents;
  result.stageFps = (later - presents) / ((m1.Timestamp - m0.Timestamp) || 4);
  result.stageBusy = (m1.TaskDuration - m0.TaskDuration) / ((m1.Timestamp - m0.Timestamp) || 4);
  await page.screenshot({path: path.join(outDir, "stage.png")});

  // Sound: the first key press started the page's audio, and the mixer is heard.
  result.audio = await page.evaluate(() => ({state: Module.qm.audio && Module.qm.audio.state,
                                              blocks: Module.qm.audioBlocks || 0, peak: Module.qm.audioPeak || 0,
                                              lateBlocks: Module.qm.audioLate || 0}));
  if (!result.audio.blocks || !result.audio.peak) throw new Error("no sound: " + JSON.stringify(result.audio));

  // The runner, left alone, dies; the run is scored and its replay written.
  await waitScreen("result-english", 120000);
  const start = Date.now();
  let names = [];
  while (Date.now() - start < 120000) {
    names = await page.evaluate(() => window.qmSaves.list());
    if (names.some(n => /^r.*[.]zq$/.test(n))) break;
    await new Promise(r => setTimeout(r, 500));
  }
  if (!names.some(n => /^r.*[.]zq$/.test(n))) throw new Error("no replay was written: " + names.join(" "));
  await new Promise(r => setTimeout(r, 1000));  // the score table follows the replay
  await page.screenshot({path: path.join(outDir, "after-run.png")});
  names = await page.evaluate(() => window.qmSaves.list());
  fs.mkdirSync(path.join(outDir, "sd"), {recursive: true});
  for (const name of names) {
    const bytes = await page.evaluate(n => Array.from(window.qmSaves.read(n)), name);
    fs.writeFileSync(path.join(outDir, "sd", name), Buffer.from(bytes));
  }
  result.saves = names;
  await page.evaluate(() => window.qmSaves.flush());

  // A browser restart keeps the saves (IndexedDB).
  await browser.close();
  browser = await launch();
  const again = await browser.newPage();
  await again.goto(base, {waitUntil: "load"});
  await again.waitForFunction(() => window.qmFirstFrameMs !== undefined, {timeout: 60000});
  result.savesAfterRestart = await again.evaluate(() => window.qmSaves.list());
  if (result.savesAfterRestart.join() !== names.join())
    throw new Error("the saves changed across a browser restart: " + result.savesAfterRestart.join(" "));

  // Saves recorded on the desktop, imported: the score browser shows them and
  // plays the desktop's replay through to its end.
  again.on("pageerror", e => result.errors.push(String(e)));
  const files = fs.readdirSync(importDir).filter(n => n.endsWith(".zq"));
  for (const name of files) {
    const bytes = Array.from(fs.readFileSync(path.join(importDir, name)));
    if (!await again.evaluate((n, b) => window.qmSaves.write(n, new Uint8Array(b)), name, bytes))
      throw new Error("the page refused to import " + name);
  }
  await again.evaluate(() => window.qmSaves.flush());
  await again.reload({waitUntil: "load"});
  await again.waitForFunction(() => window.qmFirstFrameMs !== undefined, {timeout: 60000});
  // The language screen, its cursor on the imported choice.
  const langAt = Date.now();
  while (Math.min(await difference("language", again), await difference("language-english", again)) > TOLERANCE) {
    if (Date.now() - langAt > 60000) throw new Error("no language screen after the import");
    await new Promise(r => setTimeout(r, 100));
  }
  await key("z", again);
  await new Promise(r => setTimeout(r, 1500));
  await key("z", again);
  await new Promise(r => setTimeout(r, 1000));
  // Down on a game pad (the Gamepad API, here a stand-in pad held by the page).
  await again.evaluate(() => {
    const pad = {connected: true, axes: [0, 0, 0, 0], buttons: Array.from({length: 17}, () => ({pressed: false}))};
    window.qmTestPad = pad;
    navigator.getGamepads = () => [pad];
  });
  await again.evaluate(() => { window.qmTestPad.axes[1] = 1; });
  await new Promise(r => setTimeout(r, 150));
  await again.evaluate(() => { window.qmTestPad.axes[1] = 0; });
  await new Promise(r => setTimeout(r, 150));
  await key("z", again);
  await waitScreen("scores", 60000, again);
  await key("z", again);
  const leftAt = Date.now();
  while (await difference("scores", again) <= TOLERANCE) {
    if (Date.now() - leftAt > 10000) throw new Error("the imported replay did not start");
    await new Promise(r => setTimeout(r, 200));
  }
  await new Promise(r => setTimeout(r, 8000));
  await again.screenshot({path: path.join(outDir, "imported-replay.png")});
  await waitScreen("scores", 120000, again);
  result.importedReplayMs = Date.now() - leftAt;

  // Back in the score browser: its hint shows, E downloads the first line's
  // replay with the score table (the desktop's files, byte for byte), and I
  // imports the files the player chooses (here the exported score table):
  // the page starts the game again, the saves all there.
  await again.waitForFunction(() => !document.getElementById("hint").hidden, {timeout: 10000});
  result.scoreBrowserHint = await again.evaluate(() => document.getElementById("hint").textContent);
  const downloads = path.join(outDir, "downloads");
  fs.mkdirSync(downloads, {recursive: true});
  const cdp = await again.createCDPSession();
  await cdp.send("Browser.setDownloadBehavior", {behavior: "allow", downloadPath: downloads});
  await key("e", again);
  const wanted = files.filter(n => n === "sd.zq" || /^r.*[.]zq$/.test(n)).sort();
  const downloadAt = Date.now();
  while (fs.readdirSync(downloads).filter(n => n.endsWith(".zq")).length < wanted.length) {
    if (Date.now() - downloadAt > 20000) throw new Error("E in the score browser downloaded " + fs.readdirSync(downloads).join(" "));
    await new Promise(r => setTimeout(r, 200));
  }
  for (const name of wanted)
    if (!fs.readFileSync(path.join(downloads, name)).equals(fs.readFileSync(path.join(importDir, name))))
      throw new Error("the exported " + name + " differs from the desktop's");
  result.exportedFromScoreBrowser = fs.readdirSync(downloads).sort();
  // The page opens the chooser from the frame that reads I; a browser that
  // saw the key's activation lapse under load opens none, as a player who
  // presses I again would see: press again, at most three times.
  let chooser = null;
  for (let attempt = 0; attempt < 3 && !chooser; ++attempt) {
    const [opened] = await Promise.all([again.waitForFileChooser({timeout: 10000}).catch(() => null), key("i", again)]);
    chooser = opened;
  }
  if (!chooser) throw new Error("I in the score browser opened no file chooser (3 presses)");
  const loaded = again.waitForNavigation({waitUntil: "load", timeout: 60000});
  await chooser.accept([path.join(downloads, "sd.zq")]);
  await loaded;
  await again.waitForFunction(() => window.qmFirstFrameMs !== undefined, {timeout: 60000});
  result.savesAfterImport = await again.evaluate(() => window.qmSaves.list());
  for (const name of wanted)
    if (!result.savesAfterImport.includes(name)) throw new Error("the import lost " + name);

  // Importing a different score table (the one this page recorded above)
  // through the page's Import control asks first: Cancel keeps everything,
  // Replace brings the new table in and keeps the old one, with its
  // replays, for download.
  const tableNow = () => again.evaluate(() => Array.from(window.qmSaves.read("sd.zq")));
  const before = Buffer.from(await tableNow());
  const ownTable = path.join(outDir, "sd", "sd.zq");
  if (before.equals(fs.readFileSync(ownTable))) throw new Error("the two score tables to import are the same");
  async function importAndAnswer(answer) {
    const [chooser] = await Promise.all([again.waitForFileChooser({timeout: 10000}), again.click("#import-label")]);
    await chooser.accept([ownTable]);
    await again.waitForFunction(() => document.getElementById("replace").open, {timeout: 10000})
        .catch(() => { throw new Error("importing another score table asked nothing"); });
    result.importQuestion = await again.evaluate(() => document.getElementById("replace-text").textContent);
    const loaded = answer === "yes" ? again.waitForNavigation({waitUntil: "load", timeout: 60000}) : null;
    await again.click(answer === "yes" ? "#replace-yes" : "#replace-no");
    if (loaded) await loaded;
  }
  await importAndAnswer("no");
  await new Promise(r => setTimeout(r, 500));
  if (!Buffer.from(await tableNow()).equals(before)) throw new Error("Cancel on the import question changed the table");
  await importAndAnswer("yes");
  await again.waitForFunction(() => window.qmFirstFrameMs !== undefined, {timeout: 60000});
  if (!Buffer.from(await tableNow()).equals(fs.readFileSync(ownTable)))
    throw new Error("Replace on the import question did not import the table");
  await again.waitForFunction(() => !document.getElementById("replaced").hidden, {timeout: 10000})
      .catch(() => { throw new Error("no download of the replaced table after the import"); });
  const replacedDir = path.join(outDir, "replaced");
  fs.mkdirSync(replacedDir, {recursive: true});
  await cdp.detach();
  const cdp2 = await again.createCDPSession();
  await cdp2.send("Browser.setDownloadBehavior", {behavior: "allow", downloadPath: replacedDir});
  await again.click("#replaced");
  const replacedAt = Date.now();
  while (!fs.existsSync(path.join(replacedDir, "sd.zq"))) {
    if (Date.now() - replacedAt > 20000) throw new Error("the replaced table was not downloaded");
    await new Promise(r => setTimeout(r, 200));
  }
  await new Promise(r => setTimeout(r, 500));
  if (!fs.readFileSync(path.join(replacedDir, "sd.zq")).equals(before))
    throw new Error("the downloaded replaced table is not the table the import replaced");
  result.replacedDownloads = fs.readdirSync(replacedDir).sort();

  // Imports the page refuses: the page says which file and why (in the
  // game's language; before one is chosen, the browser's: English here),
  // stores none of the files chosen with it and does not start again.
  const refusedDir = path.join(outDir, "refused");
  fs.mkdirSync(path.join(refusedDir, "second"), {recursive: true});
  const goodTable = fs.readFileSync(path.join(importDir, "sd.zq"));
  const replayName = files.find(n => /^r.*[.]zq$/.test(n));
  fs.writeFileSync(path.join(refusedDir, "sd.zq"), goodTable.subarray(0, 100));
  fs.writeFileSync(path.join(refusedDir, "second", "sd (1).zq"), goodTable);
  fs.writeFileSync(path.join(refusedDir, replayName), Buffer.alloc(5 << 20, 7));
  fs.writeFileSync(path.join(refusedDir, "cfg.zq"), Buffer.from(Array.from({length: 84}, (_, i) => (i * 37 + 11) & 255)));
  const refusals = [
    {files: [path.join(refusedDir, "sd.zq")], said: "Nothing was imported: sd.zq has the wrong size for that file."},
    {files: [path.join(refusedDir, "second", "sd (1).zq")],
     said: "Nothing was imported: sd (1).zq is not a file of the game's save folder"},
    {files: [path.join(refusedDir, replayName)], said: `Nothing was imported: ${replayName} has the wrong size`},
    {files: [path.join(importDir, replayName), path.join(refusedDir, "cfg.zq")],
     said: "Nothing was imported: cfg.zq is damaged (check failed: sum)."},
  ];
  const savedBefore = {};
  for (const name of await again.evaluate(() => window.qmSaves.list()))
    savedBefore[name] = await again.evaluate(n => Array.from(window.qmSaves.read(n)), name);
  result.importRefusals = [];
  for (const refusal of refusals) {
    await again.evaluate(() => { window.qmNotReloaded = true; });
    const input = await again.$("#import");
    await input.uploadFile(...refusal.files);
    await again.waitForFunction(said => {
      const el = document.getElementById("notice");
      return el && !el.hidden && el.textContent.startsWith(said);
    }, {timeout: 20000}, refusal.said).catch(async () => {
      const shown = await again.evaluate(() => (document.getElementById("notice") || {}).textContent);
      throw new Error(`the import of ${refusal.files.map(f => path.basename(f)).join(", ")} said "${shown}", ` +
                      `not "${refusal.said}"`);
    });
    result.importRefusals.push(await again.evaluate(() => document.getElementById("notice").textContent));
    await new Promise(r => setTimeout(r, 500));
    if (!await again.evaluate(() => window.qmNotReloaded === true))
      throw new Error("the page started again after a refused import");
    const now = await again.evaluate(() => window.qmSaves.list());
    if (now.join() !== Object.keys(savedBefore).join()) throw new Error("a refused import stored files: " + now.join(" "));
    for (const name of now)
      if ((await again.evaluate(n => Array.from(window.qmSaves.read(n)), name)).join() !== savedBefore[name].join())
        throw new Error("a refused import changed " + name);
  }

  // A stored file that fails its checks at the start (as an older page's
  // import stored them): the page names it and offers to set it aside, kept
  // for download, and start fresh.
  await again.evaluate(b => window.qmSaves.write("sd.zq", new Uint8Array(b)), Array.from(goodTable.subarray(0, 100)));
  await again.evaluate(() => window.qmSaves.flush());
  await again.reload({waitUntil: "load"});
  await again.waitForSelector("#set-aside", {timeout: 60000});
  result.failedStart = await again.evaluate(() => document.getElementById("notice").textContent);
  if (!result.failedStart.startsWith("The game cannot start: its saved file sd.zq is damaged (check failed: size)."))
    throw new Error("the failed start said: " + result.failedStart);
  await again.screenshot({path: path.join(outDir, "failed-start.png")});
  const fresh = again.waitForNavigation({waitUntil: "load", timeout: 60000});
  await again.click("#set-aside");
  await fresh;
  await again.waitForFunction(() => window.qmFirstFrameMs !== undefined, {timeout: 60000});
  result.savesAfterSetAside = await again.evaluate(() => window.qmSaves.list());
  if (result.savesAfterSetAside.includes("sd.zq")) throw new Error("sd.zq was not set aside");
  const aside = await again.evaluate(() => window.qmSaves.setAside());
  if (aside.join() !== "sd.zq.set-aside") throw new Error("the file set aside is not kept: " + aside.join(" "));
  if ((await again.evaluate(() => Array.from(FS.readFile("/data/sd/sd.zq.set-aside")))).length !== 100)
    throw new Error("the file set aside is not the damaged one");

  // A replay that no record names (the table set aside names none) goes at
  // the next start, as on the desktop, and stays gone.
  await again.evaluate(b => window.qmSaves.write("r2026_01_01_09_09_09.zq", new Uint8Array(b)),
                       Array.from(fs.readFileSync(path.join(importDir, replayName))));
  await again.evaluate(() => window.qmSaves.flush());
  for (let round = 0; round < 2; ++round) {
    await again.reload({waitUntil: "load"});
    await again.waitForFunction(() => window.qmFirstFrameMs !== undefined, {timeout: 60000});
    await new Promise(r => setTimeout(r, 3000));  // the save folder is written back every two seconds
    const left = await again.evaluate(() => window.qmSaves.list());
    if (left.some(n => /^r/.test(n))) throw new Error(`an orphan replay is still there (start ${round + 1}): ` + left.join(" "));
  }

  // Escape before a language is chosen ends the game; the page says so.
  await again.reload({waitUntil: "load"});
  await again.waitForFunction(() => window.qmFirstFrameMs !== undefined, {timeout: 60000});
  await key("Escape", again);
  await again.waitForFunction(() => (document.getElementById("status") || {}).textContent === 
                                    "The game has ended. Reload the page to play again.", {timeout: 30000});
  if (wholeDir) await wholeGames();
  if (result.errors.length) throw new Error("the page reported errors: " + result.errors.join(" | "));
  await done(0);
} catch (e) {
  result.failure = String(e && e.stack || e);
  await done(1);
}
