// Remakes the README's picture of the page: `node web/test/screenshot.mjs [OUT]`
// after `make web`; the show plays and the page is photographed on the first picture.
import { resolve } from 'node:path';
import { openPage, startBrowser } from './browser.mjs';

const out = resolve(process.argv[2] || 'docs/web-page.png');
const session = await startBrowser();
try {
  const { page } = await openPage(session.browser, session.url, { width: 1000, height: 800 });
  await page.waitForFunction(() => window.vgaDemo.hook.state().refresh >= 200);
  await page.screenshot({ path: out });
  console.log(`wrote ${out}`);
} finally {
  await session.close();
}
