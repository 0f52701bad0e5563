// The whole show running free in the page against the native headless run,
// interleaved so that both see the same load:
//   node web/test/speed.mjs [ROUNDS] [NAME=SITE_FOLDER ...]
// Each round plays the show twice in each page (a fresh browser per folder,
// build-web/site when none is named) and once natively (build/bin, or
// $DEMO_NATIVE_BIN). Prints each page's median and its share of native speed.
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const rounds = Number(process.argv[2] || 5);
const named = process.argv.slice(3).map((a) => {
  const at = a.indexOf('=');
  return at < 0 ? [a, a] : [a.slice(0, at), a.slice(at + 1)];
});

const times = new Map();
const native = [];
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
        const ms = await page.evaluate(async () => {
          const h = window.vgaDemo.hook;
          h.freeRun(true);
          const t0 = performance.now();
          h.select(true, 0);
          while (!(h.state().ended && h.state().endedAt > t0)) await new Promise((res) => setTimeout(res, 2));
          return h.state().endedAt - t0;
        });
        times.set(name, [...(times.get(name) || []), ms]);
      }
    } finally {
      await session.close();
    }
    const t0 = performance.now();
    execFileSync(join(nativeBin, 'vga-demo'), ['--headless']);
    native.push(performance.now() - t0);
  }
}
const list = (xs) => xs.map((t) => t.toFixed(0)).join(' ');
const n = median(native);
console.log(`native vga-demo --headless: median ${n.toFixed(0)} ms (${list(native)})`);
for (const [name, ts] of times) {
  const m = median(ts);
  console.log(`${name}: median ${m.toFixed(0)} ms (${list(ts)}): ${(100 * n / m).toFixed(0)}% of native speed`);
}
