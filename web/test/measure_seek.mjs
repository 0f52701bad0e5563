// The page's longest seek: credits from its first refresh to its last
// (2047) and back, as the timeline asks for it, timed in the page from the
// seek asked for to the page paused on the refresh sought (up to one browser
// frame included). `node web/test/measure_seek.mjs` after `make web`.
import { startBrowser, openPage } from './browser.mjs';

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const session = await startBrowser();
try {
  const { page } = await openPage(session.browser, session.url + '#credits@1');
  await page.waitForFunction(() => {
    const s = window.vgaDemo.hook.state();
    return s.paused && s.programRefresh === 1;
  }, null, { timeout: 60000 });
  const times = { 2047: [], 1: [] };
  for (let i = 0; i < 10; i++) {
    const to = i % 2 === 0 ? 2047 : 1;
    times[to].push(await page.evaluate((refresh) => new Promise((resolve) => {
      const began = performance.now();
      window.vgaDemo.hook.seek(refresh, true);
      const check = () => {
        const s = window.vgaDemo.hook.state();
        if (s.paused && s.programRefresh === refresh) resolve(performance.now() - began);
        else requestAnimationFrame(check);
      };
      check();
    }), to));
  }
  const line = (xs) => `median ${median(xs).toFixed(1)} ms (of ${xs.map((t) => t.toFixed(1)).join(', ')})`;
  console.log(`seek to the end of credits: ${line(times[2047])}`);
  console.log(`seek back to its start: ${line(times[1])}`);
} finally {
  await session.close();
}
