// Figures for the web page: download size, time to the first frame on
// localhost, the whole show running free in the page against the native
// headless run, and CPU while playing, each with the inspector's view off and
// on. `node web/test/measure.mjs` after
// `make web` (and `make` for the native program).
import { execFileSync } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { brotliCompressSync, gzipSync } from 'node:zlib';
import { nativeBin, openPage, playWholeShow, startBrowser, webDir } from './browser.mjs';

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const kb = (n) => (n / 1024).toFixed(0) + ' KiB';

// ---- download size ---------------------------------------------------------
const files = ['index.html', 'style.css', 'page.js', 'draw.js', 'png.js', 'icon.svg', 'vga-demo.js', 'vga-demo.wasm'];
let raw = 0, gz = 0, br = 0;
for (const f of files) {
  const bytes = readFileSync(join(webDir, f));
  raw += bytes.length;
  gz += gzipSync(bytes, { level: 9 }).length;
  br += brotliCompressSync(bytes).length;
}
console.log(`download: ${kb(raw)} as served, ${kb(gz)} gzip -9, ${kb(br)} brotli (${files.join(', ')})`);

const session = await startBrowser();
try {
  // ---- time to the first frame ----------------------------------------------
  const firsts = [];
  for (let i = 0; i < 5; i++) {
    const { page } = await openPage(session.browser, session.url);
    firsts.push(await page.evaluate(() => window.vgaDemo.hook.state().firstFrameMs));
    await page.close();
  }
  console.log(`first frame: median ${median(firsts).toFixed(0)} ms after navigation (of ${firsts.map((t) => t.toFixed(0)).join(', ')})`);

  // ---- the whole show, free running ------------------------------------------
  const { page } = await openPage(session.browser, session.url);
  const wholeShow = () => playWholeShow(page);
  const web = [], inspected = [];
  for (let i = 0; i < 3; i++) web.push(await wholeShow());
  await page.evaluate(() => window.vgaDemo.hook.setInspecting(true));
  for (let i = 0; i < 3; i++) inspected.push(await wholeShow());
  await page.evaluate(() => window.vgaDemo.hook.setInspecting(false));
  const native = [];
  for (let i = 0; i < 3; i++) {
    const t0 = performance.now();
    execFileSync(join(nativeBin, 'vga-demo'), ['--headless']);
    native.push(performance.now() - t0);
  }
  const w = median(web), n = median(native);
  console.log(`whole show (5892 refreshes): page ${w.toFixed(0)} ms, native ${n.toFixed(0)} ms (medians of 3): ${(100 * n / w).toFixed(0)}% of native speed`);
  console.log(`whole show with the inspector on (drawn at each of the page's frames, every 50 ms): median ${median(inspected).toFixed(0)} ms (of ${inspected.map((t) => t.toFixed(0)).join(', ')}; off: ${web.map((t) => t.toFixed(0)).join(', ')})`);

  // ---- CPU while playing at the display's rate ---------------------------------
  const pids = () => {
    const root = process.pid;  // this script: Chromium is its only child now
    const parent = new Map();
    for (const d of readdirSync('/proc')) {
      if (!/^\d+$/.test(d)) continue;
      try {
        const stat = readFileSync(`/proc/${d}/stat`, 'utf8');
        parent.set(Number(d), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
      } catch { /* gone */ }
    }
    const tree = new Set([root]);
    for (let grew = true; grew;) {
      grew = false;
      for (const [pid, pp] of parent) if (tree.has(pp) && !tree.has(pid)) { tree.add(pid); grew = true; }
    }
    return [...tree];
  };
  const cpuTicks = () => pids().reduce((sum, pid) => {
    try {
      const f = readFileSync(`/proc/${pid}/stat`, 'utf8').slice(0, 4096);
      const fields = f.slice(f.lastIndexOf(')') + 2).split(' ');
      return pid === process.pid ? sum : sum + Number(fields[11]) + Number(fields[12]);
    } catch { return sum; }
  }, 0);
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  const metric = async (name) => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === name).value;
  const hz = Number(execFileSync('getconf', ['CLK_TCK']).toString());
  // The show from its start (pictures, holds and fades), and credits (a new picture every refresh).
  for (const [what, show, program, inspecting] of [['the show', true, 0, false], ['credits', false, 7, false],
    ['the show with the inspector', true, 0, true], ['credits with the inspector', false, 7, true]]) {
    await page.evaluate(([sh, p, on]) => {
      const h = window.vgaDemo.hook;
      h.freeRun(false);
      h.setInspecting(on);
      h.select(sh, p);
    }, [show, program, inspecting]);
    await page.waitForTimeout(1000);
    const s0 = await page.evaluate(() => window.vgaDemo.hook.state());
    const ticks0 = cpuTicks(), task0 = await metric('TaskDuration');
    const t0 = performance.now();
    await page.waitForTimeout(10000);
    const seconds = (performance.now() - t0) / 1000;
    const ticks1 = cpuTicks(), task1 = await metric('TaskDuration');
    const s1 = await page.evaluate(() => window.vgaDemo.hook.state());
    const views = inspecting ? `, ${((s1.inspected - s0.inspected) / seconds).toFixed(1)} inspector views/s` : '';
    console.log(`playing ${what}: ${((s1.refresh - s0.refresh) / seconds).toFixed(1)} refreshes/s${views}; Chromium (all processes) ${(100 * (ticks1 - ticks0) / hz / seconds).toFixed(0)}% of one core, the page's main thread busy ${(100 * (task1 - task0) / seconds).toFixed(0)}% (over ${seconds.toFixed(0)} s)`);
  }
} finally {
  await session.close();
}
