// What watching costs: the page playing at the display's rate, sampled from
// /proc over all of Chromium's processes, as a share of one core:
//   node web/test/cpu.mjs [SECONDS] [NAME=SITE_FOLDER[?QUERY] ...]
// For each site folder (build-web/site when none is named; a query such as
// `?draw=2d` is added to the page's address) and each case below, a fresh
// browser opens the page in a 1366 x 657 viewport, plays the case for two
// seconds, then samples for SECONDS (20 by default). Folders are interleaved
// case by case, so that each sees the same load. Prints the whole tree's
// share and its parts: the renderer (the page), the GPU process (drawing and
// compositing, in software here) and the rest (the browser's own process).
import { readFileSync } from 'node:fs';
import { descendants, procStat as stat } from './browser.mjs';

const seconds = Number(process.argv[2] || 20);
const named = process.argv.slice(3).map((a) => {
  const at = a.indexOf('=');
  return at < 0 ? [a, a] : [a.slice(0, at), a.slice(at + 1)];
});
const sites = named.length ? named : [['page', '']];

const ticksOf = (f) => Number(f[11]) + Number(f[12]);

// Clock ticks of each of this script's descendants, by kind of process, and
// of the renderers' main threads.
function sample() {
  const tree = descendants();
  const kinds = { renderer: 0, gpu: 0, other: 0, main: 0 };
  for (const pid of tree) {
    try {
      const cmd = readFileSync(`/proc/${pid}/cmdline`, 'utf8');
      const kind = cmd.includes('--type=renderer') ? 'renderer' : cmd.includes('--type=gpu-process') ? 'gpu' : 'other';
      kinds[kind] += ticksOf(stat(pid));
      if (kind === 'renderer') kinds.main += ticksOf(stat(`${pid}/task/${pid}`));
    } catch { /* gone */ }
  }
  return kinds;
}

// What plays: [what, address, inspector on, paused].
const CASES = (process.env.CASES ? JSON.parse(process.env.CASES) : null) || [
  ['the show', '#show', false, false],
  ['credits', '#credits', false, false],
  ['the show with the inspector', '#show', true, false],
  ['credits with the inspector', '#credits', true, false],
  ['paused', '#show', false, true],
];

const hz = 100;  // USER_HZ, as /proc counts
for (const [what, address, inspecting, paused] of CASES) {
  for (const [name, dir] of sites) {
    const [folder, query] = dir.split('?');
    if (folder) process.env.DEMO_WEB_DIR = folder;
    // browser.mjs reads the folder as it loads: one copy of it per folder.
    const browser = await import(`./browser.mjs?site=${encodeURIComponent(name)}`);
    const session = await browser.startBrowser();
    try {
      const { page } = await browser.openPage(session.browser, session.url + (query ? '?' + query : '') + address,
                                              { width: 1366, height: 657 });
      await page.evaluate(([on, p]) => {
        window.vgaDemo.hook.setInspecting(on);
        if (p) window.vgaDemo.hook.setPaused(true);
      }, [inspecting, paused]);
      await page.waitForTimeout(2000);
      const s0 = await browser.state(page), k0 = sample(), t0 = performance.now();
      await page.waitForTimeout(seconds * 1000);
      const k1 = sample(), t1 = performance.now(), s1 = await browser.state(page);
      const span = (t1 - t0) / 1000;
      const share = (k) => 100 * (k1[k] - k0[k]) / hz / span;
      const all = share('renderer') + share('gpu') + share('other');
      const line = `${all.toFixed(1)}% (renderer ${share('renderer').toFixed(1)}%, its main thread ${share('main').toFixed(1)}%; ` +
        `GPU process ${share('gpu').toFixed(1)}%; the rest ${share('other').toFixed(1)}%); ` +
        `${((s1.refresh - s0.refresh) / span).toFixed(1)} refreshes/s` +
        (inspecting ? `, ${((s1.inspected - s0.inspected) / span).toFixed(1)} views/s` : '');
      console.log(`${name}, ${what}: ${line}`);
    } finally {
      await session.close();
    }
  }
}
