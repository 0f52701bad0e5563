// Remakes the README's picture of the page: `node web/test/screenshot.mjs [OUT]`
// after `make web`; the show plays and the page is photographed on the first
// picture. With `--inspector` (default OUT docs/web-inspector.png) the page is
// made wide enough for the inspector's view at its own size, turned on with F2,
// and held at refresh 560, mid-way through the pan across the wide virtual screen.
import { resolve } from 'node:path';
import { openPage, startBrowser } from './browser.mjs';

const args = process.argv.slice(2);
const inspecting = args.includes('--inspector');
const named = args.filter((a) => a !== '--inspector');
const out = resolve(named[0] || (inspecting ? 'docs/web-inspector.png' : 'docs/web-page.png'));
// Room for the large view between the line at the top and the controls.
const viewport = inspecting ? { width: 1640, height: 1100 } : { width: 1000, height: 800 };
const session = await startBrowser();
try {
  const { page } = await openPage(session.browser, session.url, viewport);
  await page.waitForFunction(() => window.vgaDemo.hook.state().refresh >= 200);
  if (inspecting) {
    await page.keyboard.press('F2');
    await page.evaluate(() => window.vgaDemo.hook.pauseAt(560));
    await page.waitForFunction(() => {
      const s = window.vgaDemo.hook.state();
      return s.paused && s.refresh === 560 && s.inspected > 0;
    });
    // The "Paused" banner would cover the view's header.
    await page.evaluate(() => { document.getElementById('message').hidden = true; });
  }
  await page.screenshot({ path: out });
  console.log(`wrote ${out}`);
} finally {
  await session.close();
}
