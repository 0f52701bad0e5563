// The whole show running free in the page against the native headless run,
// interleaved so that both see the same load:
//   node web/test/speed.mjs [ROUNDS] [NAME=SITE_FOLDER ...]
// Each round plays the show twice in each page (a fresh browser per folder,
// build-web/site when none is named) and once natively (build/bin, or
// $DEMO_NATIVE_BIN). Prints each page's median and its share of native speed,
// in wall time and in CPU time (the renderer's main thread against the
// native process), which a machine shared with other work disturbs much less,
// and the medians of each browser's first and second shows apart, and of
// the first show after the page is loaded again in the same browser.
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { descendants, procStat as stat } from './browser.mjs';
import { join } from 'node:path';

// CPU time in clock ticks: of the main threads of the browser's renderers
// (where the page and its module run), and of this process's children that
// have ended.
const browserTicks = () => {
  const tree = descendants();
  let ticks = 0;
  for (const pid of tree) {
    try {
      if (!readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('--type=renderer')) continue;
      const f = stat(`${pid}/task/${pid}`);
      ticks += Number(f[11]) + Number(f[12]);
    } catch { /* gone */ }
  }
  return ticks;
};
const endedChildTicks = () => { const f = stat('self'); return Number(f[13]) + Number(f[14]); };

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const rounds = Number(process.argv[2] || 5);
const named = process.argv.slice(3).map((a) => {
  const at = a.indexOf('=');
  return at < 0 ? [a, a] : [a.slice(0, at), a.slice(at + 1)];
});

const times = new Map();
const reloaded = new Map();  // the first show after a reload
const cpu = new Map();
const native = [];
const nativeCpu = [];
let nativeBin = null;
for (let r = 0; r < rounds; r++) {
  for (const [name, dir] of named.length ? named : [['page', null]]) {
    if (dir) process.env.DEMO_WEB_DIR = dir;
    // browser.mjs reads the folder as it loads: one copy of it per folder.
    const browser = await import(`./browser.mjs?site=${encodeURIComponent(name)}`);
    nativeBin = browser.nativeBin;
    const session = await browser.startBrowser();
    try {
      const { page } = await browser.openPage(session.browser, session.url);
      for (let k = 0; k < 2; k++) {
        const ticks0 = browserTicks();
        const ms = await browser.playWholeShow(page);
        cpu.set(name, [...(cpu.get(name) || []), (browserTicks() - ticks0) * 10]);
        times.set(name, [...(times.get(name) || []), ms]);
      }
      // Loaded again: the browser may have kept the module's optimised code.
      await page.reload();
      await page.evaluate(() => window.vgaDemo.ready);
      await page.waitForFunction(() => window.vgaDemo.hook.state().presented > 0);
      reloaded.set(name, [...(reloaded.get(name) || []), await browser.playWholeShow(page)]);
    } finally {
      await session.close();
    }
    const t0 = performance.now();
    const c0 = endedChildTicks();
    execFileSync(join(nativeBin, 'vga-demo'), ['--headless']);
    native.push(performance.now() - t0);
    nativeCpu.push((endedChildTicks() - c0) * 10);
  }
}
const list = (xs) => xs.map((t) => t.toFixed(0)).join(' ');
const n = median(native), nc = median(nativeCpu);
console.log(`native vga-demo --headless: median ${n.toFixed(0)} ms (${list(native)}); CPU ${nc.toFixed(0)} ms (${list(nativeCpu)})`);
for (const [name, ts] of times) {
  const m = median(ts), c = median(cpu.get(name));
  console.log(`${name}: median ${m.toFixed(0)} ms (${list(ts)}): ${(100 * n / m).toFixed(0)}% of native speed; ` +
              `CPU ${c.toFixed(0)} ms (${list(cpu.get(name))}): ${(100 * nc / c).toFixed(0)}%`);
  // A browser's first show runs partly on code the engine has not yet optimised.
  const first = ts.filter((_, i) => i % 2 === 0), second = ts.filter((_, i) => i % 2 === 1);
  const again = median(reloaded.get(name));
  console.log(`  ${name}'s first show in each browser: median ${median(first).toFixed(0)} ms (${(100 * n / median(first)).toFixed(0)}%); ` +
              `its second: median ${median(second).toFixed(0)} ms; the first after a reload: median ${again.toFixed(0)} ms ` +
              `(${list(reloaded.get(name))}): ${(100 * n / again).toFixed(0)}%`);
}
