// The web page in headless Chromium: time from navigation to the first
// picture, then frames a second, late frames, processor time and late sound
// blocks while a busy stage runs at full speed. Prints JSON.
//   node web_page.mjs PAGE_DIR KEYS_FILE PACED_FROM SECONDS
// KEYS_FILE is a whole-game key script; the page plays it unpaced up to frame
// PACED_FROM, then paced as a player sees it, and is measured for SECONDS.
import http from "node:http";
import fs from "node:fs";
import path from "node:path";
import puppeteer from "puppeteer-core";

const [pageDir, keysFile, pacedFrom, seconds] = process.argv.slice(2);
const types = {".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm"};
const server = http.createServer((req, res) => {
  const url = decodeURIComponent(req.url.split("?")[0]);
  const file = url === "/keys.txt" ? keysFile : path.join(pageDir, url === "/" ? "index.html" : path.normalize(url));
  fs.readFile(file, (err, data) => {
    if (err) { res.writeHead(404); res.end(); return; }
    res.writeHead(200, {"Content-Type": types[path.extname(file)] || "application/octet-stream"});
    res.end(data);
  });
});
await new Promise(r => server.listen(0, "127.0.0.1", r));
const base = `http://127.0.0.1:${server.address().port}/`;
const browser = await puppeteer.launch({
  executablePath: process.env.QM_CHROMIUM || "/usr/bin/chromium", headless: true,
  args: ["--no-sandbox", "--disable-gpu", "--autoplay-policy=no-user-gesture-required", "--window-size=800,600"],
});

// Processor time (user + system, seconds) of the browser and all its processes.
function cpuSeconds() {
  const tick = 100;
  const all = fs.readdirSync("/proc").filter(n => /^\d+$/.test(n));
  const parent = {}, own = {};
  for (const pid of all) {
    try {
      const f = fs.readFileSync(`/proc/${pid}/stat`, "utf8").split(")").pop().trim().split(" ");
      parent[pid] = f[1];
      own[pid] = (+f[11] + +f[12]) / tick;
    } catch (e) {}
  }
  const root = String(browser.process().pid);
  let sum = 0;
  for (const pid of Object.keys(own)) {
    for (let p = pid, n = 0; p && n < 64; p = parent[p], ++n)
      if (p === root) { sum += own[pid]; break; }
  }
  return sum;
}

const result = {firstFrameMs: []};
const page = await browser.newPage();
await page.setViewport({width: 800, height: 600});
for (let k = 0; k < 3; ++k) {
  await page.goto(base + "?k=" + k, {waitUntil: "load"});
  await page.waitForFunction(() => window.qmFirstFrameMs !== undefined, {timeout: 60000});
  result.firstFrameMs.push(await page.evaluate(() => window.qmFirstFrameMs));
}
await page.goto(base + "?unpaced&calendar=1767225600&paced-from=" + pacedFrom + "&keys=keys.txt", {waitUntil: "load"});
await page.waitForFunction(f => window.Module && Module.qm && Module.qm.frame >= f, {timeout: 300000, polling: 100},
                           +pacedFrom + 30);
await page.keyboard.press("Shift");  // a key press starts the page's sound
await new Promise(r => setTimeout(r, 1000));
const take = () => page.evaluate(() => ({frame: Module.qm.frame, late: Module.qm.lateFrames || 0,
                                         audioLate: Module.qm.audioLate || 0, audioPlayed: Module.qm.audioPlayed || 0,
                                         events: Module.qm.events.slice(-1)[0]}));
const m0 = await page.metrics(), c0 = cpuSeconds(), s0 = await take();
await new Promise(r => setTimeout(r, 1000 * seconds));
const m1 = await page.metrics(), c1 = cpuSeconds(), s1 = await take();
const wall = m1.Timestamp - m0.Timestamp;
Object.assign(result, {
  stageEvent: s1.events, seconds: wall, framesPerSecond: (s1.frame - s0.frame) / wall,
  lateFrames: s1.late - s0.late, mainThreadBusy: (m1.TaskDuration - m0.TaskDuration) / wall,
  browserCpu: (c1 - c0) / wall, lateAudioQuanta: s1.audioLate - s0.audioLate,
  audioSeconds: (s1.audioPlayed - s0.audioPlayed) / 44100,
});
await page.screenshot({path: process.env.QM_BENCH_SHOT || "/dev/null"}).catch(() => {});
console.log(JSON.stringify(result));
await browser.close();
server.close();
