// Remakes the README's picture of the page: `node web/test/screenshot.mjs [OUT]`
// after `make web`; the show plays and the page is photographed on the first
// picture. With `--inspector` (default OUT docs/web-inspector.png) the page is
// made wide enough for the inspector's view at its own size, turned on with F2,
// and held at refresh 560, mid-way through the pan across the wide virtual screen.
// With `--history` (default OUT docs/web-history.png) as with `--inspector`, and
// pixel (160, 100) of the view's picture clicked: its history in the view.
import { resolve } from 'node:path';
import { openPage, startBrowser } from './browser.mjs';

const args = process.argv.slice(2);
const history = args.includes('--history');
const inspecting = history || args.includes('--inspector');
const named = args.filter((a) => a !== '--inspector' && a !== '--history');
const out = resolve(named[0] ||
                    (history ? 'docs/web-history.png' : inspecting ? 'docs/web-inspector.png' : 'docs/web-page.png'));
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
  if (history) {
    // The middle of pixel (160, 100) of the display panel, 640 x 480 at (16, 64) of the view.
    const box = await page.locator('#inspector').boundingBox();
    const drawn = (await page.evaluate(() => window.vgaDemo.hook.state())).inspected;
    await page.mouse.click(box.x + (16 + 320 + 0.5) * box.width / 1600, box.y + (64 + 241 + 0.5) * box.height / 960);
    await page.waitForFunction((n) => window.vgaDemo.hook.state().inspected > n, drawn);
    await page.mouse.move(0, 0);
  }
  await page.screenshot({ path: out });
  console.log(`wrote ${out}`);
} finally {
  await session.close();
}
