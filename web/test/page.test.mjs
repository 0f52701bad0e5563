// The page in headless Chromium: it loads cleanly, shows frame for frame what
// the native programs show, and every control works.
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  dacTo8, nativeFrames, openPage, pausedAt, playToRefresh, shownFrame, startBrowser, state, webDir,
} from './browser.mjs';
import { readIndexedPng } from './png.mjs';

if (!existsSync(join(webDir, 'index.html'))) {
  console.log(`skipped: no page in ${webDir}/ (make web builds it)`);
  process.exit(77);
}

// Refreshes to compare in each program: early, middle and near the end.
const CHOSEN = {
  slideshow: [100, 480, 900], rotozoom: [20, 120, 230], polygons: [50, 200, 390],
  texcube: [40, 180, 350], dotcube: [40, 180, 360], tetrapair: [80, 350, 700],
  cubepair: [80, 360, 710], credits: [150, 900, 2000],
};

function assertSameFrame(shown, native, what) {
  assert.ok(shown.pixels.equals(native.pixels), `${what}: pixels differ from the native frame`);
  assert.ok(Buffer.from(Array.from(shown.dac, dacTo8)).equals(native.palette),
            `${what}: DAC differs from the native frame`);
}

describe('the page in a browser', () => {
  let session, page, errors, names;

  before(async () => {
    session = await startBrowser();
    ({ page, errors } = await openPage(session.browser, session.url));
    names = (await state(page)).programs;
  });
  after(async () => { await session?.close(); });

  test('loads and plays the show with no console error', async () => {
    const s = await state(page);
    assert.deepEqual(names, Object.keys(CHOSEN));
    assert.equal(s.show, true);
    assert.equal(s.program, 0);
    await page.waitForFunction(() => window.vgaDemo.hook.state().refresh > 30);
    assert.deepEqual(errors, []);
  });

  test('each program shows the native frames, pixels and DAC', async () => {
    for (const [index, program] of names.entries()) {
      const refreshes = CHOSEN[program];
      const native = nativeFrames(program, refreshes);
      await playToRefresh(page, String(index), refreshes[0], index);
      for (const [i, r] of refreshes.entries()) {
        if (i > 0) {
          await page.evaluate((n) => { window.vgaDemo.hook.pauseAt(n); window.vgaDemo.hook.setPaused(false); }, r);
          await pausedAt(page, r, index);
        }
        assertSameFrame(await shownFrame(page), native.get(r), `${program} refresh ${r}`);
      }
      if (index === 0) {
        // What the canvas holds is that frame in the DAC's colours.
        const shown = await shownFrame(page);
        const rgba = await page.evaluate(() => window.vgaDemo.hook.sourcePixels());
        for (let p = 0; p < shown.pixels.length; p++) {
          const c = shown.pixels[p];
          const want = [dacTo8(shown.dac[3 * c]), dacTo8(shown.dac[3 * c + 1]), dacTo8(shown.dac[3 * c + 2]), 255];
          assert.deepEqual(rgba.slice(4 * p, 4 * p + 4), want, `canvas pixel ${p}`);
        }
      }
    }
    await page.evaluate(() => window.vgaDemo.hook.freeRun(false));
    assert.deepEqual(errors, []);
  });

  test('the screenshot button downloads the native indexed PNG', async () => {
    const index = names.indexOf('rotozoom');
    const native = nativeFrames('rotozoom', [120]);
    await playToRefresh(page, String(index), 120, index);
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#screenshot')]);
    assert.equal(download.suggestedFilename(), 'rotozoom-000120.png');
    const png = readIndexedPng(readFileSync(await download.path()));
    assert.equal(png.width, 320);
    assert.equal(png.height, 200);
    assert.ok(png.pixels.equals(native.get(120).pixels), 'pixels');
    assert.ok(png.palette.equals(native.get(120).palette), 'palette');
    await page.waitForFunction(() => document.getElementById('status').textContent === 'saved rotozoom-000120.png');
    await page.evaluate(() => window.vgaDemo.hook.freeRun(false));
  });

  test('Esc reaches credits: it ends where the native run with the same key does', async () => {
    const index = names.indexOf('credits');
    const native = nativeFrames('credits', [600], 'esc@600');
    await playToRefresh(page, String(index), 600, index);
    await page.focus('#stage');  // keys go to the PC from the picture
    await page.keyboard.down('Escape');
    await page.evaluate(() => window.vgaDemo.hook.setPaused(false));
    await page.waitForFunction(() => window.vgaDemo.hook.state().ended, null, { timeout: 60000 });
    await page.keyboard.up('Escape');
    const last = await shownFrame(page);
    const finalNative = native.get('final');
    // Without the key the credits run on to refresh 2047.
    assert.ok(native.get('last refresh') < 1000);
    assert.equal(last.refresh, native.get('last refresh'));
    assertSameFrame(last, finalNative, 'credits final frame');
    assert.match(await page.textContent('#message'), /credits has ended/);
    await page.evaluate(() => window.vgaDemo.hook.freeRun(false));
  });

  test('the program menu, next and previous pick what plays', async () => {
    const playing = (show, program) => page.waitForFunction(([sh, p]) => {
      const s = window.vgaDemo.hook.state();
      return s.show === sh && s.program === p && !s.ended;
    }, [show, program]);
    await page.selectOption('#program', '3');
    await playing(false, 3);
    await page.click('#next');
    await playing(false, 4);
    await page.click('#previous');
    await page.click('#previous');
    await playing(false, 2);
    assert.match(await page.textContent('#playing'), /^Playing polygons$/);
    await page.selectOption('#program', 'show');
    await playing(true, 0);
    await page.click('#previous');  // wraps round to the last program of the show
    await playing(true, 7);
    assert.match(await page.textContent('#playing'), /credits · the show, 8 of 8/);
    await page.click('#next');
    await playing(true, 0);
    assert.equal(await page.inputValue('#program'), 'show');
    // A program picked this way starts afresh: its first frames are the native ones.
    await page.evaluate(() => window.vgaDemo.hook.setPaused(true));
    await page.waitForFunction(() => window.vgaDemo.hook.state().paused);
    await page.evaluate(() => { window.vgaDemo.hook.freeRun(true); window.vgaDemo.hook.pauseAt(20); });
    await page.click('#next');
    await pausedAt(page, 20, 1);
    assertSameFrame(await shownFrame(page), nativeFrames('rotozoom', [20]).get(20), 'rotozoom after next');
    await page.evaluate(() => { window.vgaDemo.hook.freeRun(false); window.vgaDemo.hook.setPaused(false); });
  });

  test('pause stops emulated time; playing on keeps the display rate', async () => {
    await page.selectOption('#program', String(names.indexOf('credits')));
    await page.waitForFunction(() => window.vgaDemo.hook.state().refresh > 20);
    await page.click('#pause');
    await page.waitForFunction(() => window.vgaDemo.hook.state().paused);
    const held = await state(page);
    await page.waitForTimeout(700);
    const still = await state(page);
    assert.equal(still.refresh, held.refresh);
    assert.equal(still.timeMs, held.timeMs);
    assert.equal(await page.textContent('#message'), 'Paused');
    assert.match(await page.title(), /credits \(paused\)/);
    await page.click('#pause');
    await page.waitForFunction(() => !window.vgaDemo.hook.state().paused);
    const t0 = Date.now();
    await page.waitForTimeout(1000);
    const played = await state(page);
    const wallMs = Date.now() - t0;
    // Paced to the wall clock: no rush through the paused time.
    assert.ok(played.timeMs > held.timeMs, 'emulated time goes on');
    assert.ok(played.timeMs - held.timeMs <= wallMs + 100,
              `emulated ${played.timeMs - held.timeMs} ms in ${wallMs} ms of wall time`);
    // A program picked while paused plays at once: the pause holds nothing of it.
    await page.click('#pause');
    await page.waitForFunction(() => window.vgaDemo.hook.state().paused);
    await page.waitForTimeout(1500);
    await page.selectOption('#program', String(names.indexOf('rotozoom')));
    await page.waitForFunction(() => window.vgaDemo.hook.state().program === 1);
    await page.waitForTimeout(700);
    const picked = await state(page);
    assert.equal(picked.paused, false);
    assert.ok(picked.refresh > 10, `rotozoom at refresh ${picked.refresh} after 0.7 s`);
  });

  test('the show plays on from one program into the next at the display rate', async () => {
    // rotozoom is 3.3 s long; the show goes on into polygons on the same PC.
    await page.evaluate(() => window.vgaDemo.hook.select(true, 1));
    await page.waitForFunction(() => window.vgaDemo.hook.state().program === 2, null, { timeout: 15000 });
    const start = await state(page);
    await page.waitForTimeout(700);
    const later = await state(page);
    assert.equal(later.program, 2);
    assert.ok(later.refresh > start.refresh + 10, `refresh ${start.refresh} to ${later.refresh} in 0.7 s`);
  });

  test('the inspector: its button or F2 shows it in place of the picture, following the show', async () => {
    const summary = () => page.evaluate(() => window.vgaDemo.hook.inspectorSummary());
    const pressed = (on) => page.waitForFunction(
      (v) => document.getElementById('inspect').getAttribute('aria-pressed') === v, String(on));
    // Drawn pictures counted from `n`: waits for the next `more` of them.
    const drawn = (n, more) => page.waitForFunction(
      ([k, m]) => window.vgaDemo.hook.state().inspected >= k + m, [n, more]);
    await page.selectOption('#program', String(names.indexOf('slideshow')));
    await page.waitForFunction(() => window.vgaDemo.hook.state().refresh > 10);
    assert.equal((await summary()).visible, false);
    const ways = { button: () => page.click('#inspect'), F2: () => page.keyboard.press('F2') };
    for (const [on, off] of [['button', 'F2'], ['F2', 'button']]) {
      const before = await state(page);
      await ways[on]();
      await pressed(true);
      await drawn(before.inspected, 1);
      const first = await summary();
      assert.equal(first.visible, true, `${on} shows the inspector`);
      assert.equal(first.screenVisible, false);
      assert.deepEqual([first.width, first.height], [1600, 960]);
      assert.ok(first.colours >= 8, `a drawn view, not a blank canvas: ${first.colours} colours`);
      const box = await page.evaluate(() => {
        const c = document.getElementById('inspector').getBoundingClientRect();
        const s = document.getElementById('stage').getBoundingClientRect();
        return { w: c.width, h: c.height, sw: s.width, sh: s.height };
      });
      assert.ok(box.w <= box.sw + 0.5 && box.h <= box.sh + 0.5, 'fits the stage');
      assert.ok(Math.abs(box.w * 960 - box.h * 1600) <= 1600, `its own shape: ${box.w} x ${box.h}`);
      // It follows the show: later refreshes, other pictures.
      const at = await state(page);
      await drawn(at.inspected, 10);
      const later = await state(page);
      assert.ok(later.refresh > at.refresh, 'the show plays on under the inspector');
      assert.notEqual((await summary()).digest, first.digest, 'the view changes as the show runs');
      await ways[off]();
      await pressed(false);
      const hidden = await summary();
      assert.equal(hidden.visible, false, `${off} hides the inspector`);
      assert.equal(hidden.screenVisible, true);
      const r = (await state(page)).refresh;
      await page.waitForFunction((n) => window.vgaDemo.hook.state().refresh > n + 5, r);
    }
    // A program that has ended still shows its PC as it left it.
    const rotozoom = names.indexOf('rotozoom');
    await page.evaluate(() => window.vgaDemo.hook.freeRun(true));
    await page.selectOption('#program', String(rotozoom));
    await page.waitForFunction((p) => {
      const s = window.vgaDemo.hook.state();
      return s.ended && s.program === p;
    }, rotozoom, { timeout: 60000 });
    const ended = await state(page);
    await page.keyboard.press('F2');
    await drawn(ended.inspected, 1);
    const last = await summary();
    assert.equal(last.visible, true);
    assert.ok(last.colours >= 8, `the ended program's view: ${last.colours} colours`);
    await page.click('#inspect');
    await pressed(false);
    await page.evaluate(() => window.vgaDemo.hook.freeRun(false));
    assert.deepEqual(errors, []);
  });

  test('the picture fills the largest 4:3 area, or whole steps when chosen; centred; full screen', async () => {
    const box = () => page.evaluate(() => {
      const c = document.getElementById('screen').getBoundingClientRect();
      const s = document.getElementById('stage').getBoundingClientRect();
      return { x: c.x - s.x, y: c.y - s.y, w: c.width, h: c.height, sw: s.width, sh: s.height };
    });
    // The viewports of a 1080p and a 768-line laptop browser, 720p, a short wide window, a phone.
    const viewports = [[1920, 969], [1366, 657], [1280, 720], [1600, 500], [390, 844], [700, 1000]];
    for (const scaling of ['sharp', 'integer']) {
      await page.selectOption('#scaling', scaling);
      for (const [width, height] of viewports) {
        await page.setViewportSize({ width, height });
        await page.waitForTimeout(100);
        const b = await box();
        const at = `${scaling} at ${width}x${height}: ${b.w} x ${b.h} in ${b.sw} x ${b.sh}`;
        assert.ok(Math.abs(b.w * 3 - b.h * 4) <= 4, `4:3, ${at}`);
        assert.ok(b.w <= b.sw && b.h <= b.sh, `fits the stage, ${at}`);
        assert.ok(Math.abs(b.x - (b.sw - b.w) / 2) <= 1 && Math.abs(b.y - (b.sh - b.h) / 2) <= 1, `centred, ${at}`);
        const largest = Math.min(b.sw, b.sh * 4 / 3) * Math.min(b.sh, b.sw * 3 / 4);
        if (scaling === 'sharp') {
          assert.ok(b.w * b.h >= 0.95 * largest, `at least 95% of the largest 4:3, ${at}`);
        } else if (b.sw >= 320 && b.sh >= 240) {
          assert.equal(b.w % 320, 0, `whole steps, ${at}`);
          assert.ok((b.w + 320) > b.sw || (b.h + 240) > b.sh, `the largest whole step, ${at}`);
        }
      }
    }
    await page.selectOption('#scaling', 'sharp');
    await page.setViewportSize({ width: 1000, height: 800 });
    await page.click('#fullscreen');
    await page.waitForFunction(() => document.fullscreenElement?.id === 'player');
    await page.evaluate(() => document.exitFullscreen());
    await page.waitForFunction(() => document.fullscreenElement === null);
    assert.deepEqual(errors, []);
  });
});
