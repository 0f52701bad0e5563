// The page in headless Chromium: it loads cleanly, shows frame for frame what
// the native programs show, and every control works.
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  dacTo8, nativeFrames, openPage, pausedAt, playToRefresh, shownFrame, startBrowser, state, webDir,
} from './browser.mjs';
import { readIndexedPng } from './png.mjs';

const AXE = createRequire(import.meta.url).resolve('axe-core/axe.min.js');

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

// A phone's browser: its viewport, touch, and three device pixels a CSS pixel.
const phone = { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true, deviceScaleFactor: 3 };

// The picture the window's sharp scaling makes of a frame at width x height,
// from the frame blown up kx x ky: each output pixel samples the blown-up
// frame at its centre, between two neighbours across and two down, with
// weights in 256ths rounded to the nearest, mixed across and then down, each
// step rounded down. RGBA rows from the top.
function sharpPicture(frame, width, height, kx, ky) {
  const tap = (i, n, source, k) => {
    const blown = source * k;
    // The centre, (i + 1/2) * blown / n - 1/2, as p / q, inside the picture.
    const q = 2 * n, p = Math.min(Math.max((2 * i + 1) * blown - n, 0), q * (blown - 1));
    const at = Math.floor(p / q), first = Math.floor(at / k), second = Math.floor(Math.min(at + 1, blown - 1) / k);
    return { first, second, weight: first === second ? 0 : Math.floor((2 * (p - at * q) * 256 + q) / (2 * q)) };
  };
  const columns = Array.from({ length: width }, (_, x) => tap(x, width, 320, kx));
  const mix = (a, b, w) => (a * (256 - w) + b * w) >> 8;
  const out = Buffer.alloc(4 * width * height);
  for (let y = 0; y < height; y++) {
    const row = tap(y, height, 200, ky);
    for (let x = 0; x < width; x++) {
      const column = columns[x];
      for (let c = 0; c < 3; c++) {
        const at = (r, x) => dacTo8(frame.dac[3 * frame.pixels[320 * r + x] + c]);
        const across = (r) => mix(at(r, column.first), at(r, column.second), column.weight);
        out[4 * (y * width + x) + c] = mix(across(row.first), across(row.second), row.weight);
      }
      out[4 * (y * width + x) + 3] = 255;
    }
  }
  return out;
}

// The picture on screen is the frame scaled as the window scales it: on a
// 2D canvas, as here with no GPU, and the same bytes with WebGL.
async function assertSharpPicture(page, what) {
  const frame = await shownFrame(page);
  const shown = await page.evaluate(() => window.vgaDemo.hook.picture());
  assert.equal(shown.kind, '2d', `${what}: WebGL only on a GPU`);
  const want = sharpPicture(frame, shown.width, shown.height, shown.kx, shown.ky);
  for (const [kind, drawn] of [['2d', shown], ['webgl', await page.evaluate(() => window.vgaDemo.hook.picture('webgl'))]]) {
    assert.equal(drawn.kind, kind);
    const i = Buffer.from(drawn.rgba).findIndex((v, j) => v !== want[j]);
    assert.equal(i, -1, `${what}: ${kind}'s picture at ${shown.width} x ${shown.height} differs at pixel ` +
                 `${Math.floor(i / 4) % shown.width}, ${Math.floor(i / 4 / shown.width)}`);
  }
}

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
      if (program === 'rotozoom') await assertSharpPicture(page, `${program} refresh ${refreshes.at(-1)}`);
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
    // The wall clock runs from before the click, so a slow test machine's
    // delay in seeing the page resume cannot count as emulated rushing.
    const t0 = Date.now();
    await page.click('#pause');
    await page.waitForFunction(() => !window.vgaDemo.hook.state().paused);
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

  test('slow motion: at a quarter of the pace emulated time runs a quarter as fast; [ and ] halve and double it', async () => {
    // Started afresh: a credits already on show (the test before may leave it) is replaced.
    // Picked through the hook: the menu, left for the pace's, would play its choice again.
    // The page names the program picked at once, while a frame of what played before (the
    // show, hundreds of refreshes on) may still come: the new run is known by its early refresh.
    const credits = names.indexOf('credits'), before = await state(page);
    await page.evaluate((p) => window.vgaDemo.hook.select(false, p), credits);
    await page.waitForFunction(([p, t]) => {
      const s = window.vgaDemo.hook.state();
      return s.program === p && s.refresh > 10 && s.refresh < 150 && (t === null || s.timeMs < t);
    }, [credits, before.program === credits ? before.timeMs : null]);
    const rate = async (p = page) => {
      const a = await state(p);
      const t0 = Date.now();
      await p.waitForTimeout(1000);
      const b = await state(p);
      return (b.timeMs - a.timeMs) / (Date.now() - t0);
    };
    await page.selectOption('#pace', '0.25');
    await page.waitForFunction(() => window.vgaDemo.hook.state().pace === 0.25);
    const quarter = await rate();
    assert.ok(quarter > 0.18 && quarter < 0.3, `a quarter of the pace: ${quarter}`);
    await page.focus('#stage');
    await page.keyboard.press(']');
    await page.keyboard.press(']');
    await page.waitForFunction(() => window.vgaDemo.hook.state().pace === 1);
    assert.equal(await page.inputValue('#pace'), '1');
    const whole = await rate();
    assert.ok(whole > 0.85 && whole < 1.1, `the PC's own pace: ${whole}`);
    // A link's ?pace= starts the page at that pace, as --pace starts the window; a pace the
    // menu has not is said, and the PC's own played.
    const slow = await openPage(session.browser, session.url + '?pace=1/4#credits');
    assert.equal((await state(slow.page)).pace, 0.25);
    assert.equal(await slow.page.inputValue('#pace'), '0.25');
    await slow.page.waitForFunction(() => window.vgaDemo.hook.state().refresh > 5);
    const linked = await rate(slow.page);
    assert.ok(linked > 0.18 && linked < 0.3, `a quarter of the pace from the link: ${linked}`);
    assert.deepEqual(slow.errors, []);
    await slow.page.close();
    const odd = await openPage(session.browser, session.url + '?pace=3#credits');
    await odd.page.waitForFunction(() => window.vgaDemo.hook.state().refresh > 5);
    assert.equal((await state(odd.page)).pace, 1);
    assert.match(await odd.page.textContent('#status'), /no pace “3”/);
    await odd.page.close();
  });

  test('a refresh typed by number goes there, paused there while paused, and the address keeps it', async () => {
    const index = names.indexOf('rotozoom');
    await page.selectOption('#program', String(index));
    await page.waitForFunction((p) => window.vgaDemo.hook.state().program === p, index);
    await page.evaluate(() => window.vgaDemo.hook.setPaused(true));
    await page.waitForFunction(() => window.vgaDemo.hook.state().paused);
    await page.fill('#goto', '150');
    await page.press('#goto', 'Enter');
    await page.waitForFunction(() => window.vgaDemo.hook.state().programRefresh === 150);
    await page.waitForTimeout(200);
    assert.equal((await state(page)).programRefresh, 150, 'it stays there');
    await page.waitForFunction(() => location.hash === '#rotozoom@150');
    await page.evaluate(() => window.vgaDemo.hook.setPaused(false));
  });

  test('the loop\'s marks: F5 and the buttons mark it, it plays between them, the export names it, F4 clears it', async () => {
    const index = names.indexOf('rotozoom');
    await page.selectOption('#program', String(index));
    await page.waitForFunction((p) => window.vgaDemo.hook.state().program === p, index);
    const markAt = async (refresh, how) => {
      await page.evaluate((r) => window.vgaDemo.hook.seek(r, true), refresh);
      await page.waitForFunction((r) => window.vgaDemo.hook.state().paused && window.vgaDemo.hook.state().programRefresh === r, refresh);
      await how();
    };
    await markAt(100, async () => { await page.focus('#stage'); await page.keyboard.press('F5'); });
    await page.waitForFunction(() => window.vgaDemo.hook.state().marks[0] === 100);
    assert.equal((await state(page)).exportCommand, '', 'no export with one mark');
    assert.equal(await page.isVisible('#export'), false);
    await markAt(130, () => page.click('#mark-end'));
    await page.waitForFunction(() => window.vgaDemo.hook.state().marks[1] === 130);
    const s = await state(page);
    assert.match(s.exportCommand, /^rotozoom --headless --video \S+ --frames 100-130( |$)/);
    assert.equal(await page.isVisible('#export'), true);
    assert.equal(await page.textContent('#export-command'), s.exportCommand);
    assert.match(await page.getAttribute('#seek', 'class') ?? '', /\bmarked\b/, 'the slider shows the marks');

    // Playing: it comes back to the start mark at the end mark, and never leaves the section.
    const seen = await page.evaluate(() => new Promise((done) => {
      const refreshes = [];
      window.vgaDemo.hook.setPaused(false);
      const started = performance.now();
      (function sample() {
        const s = window.vgaDemo.hook.state();
        if (!s.paused) refreshes.push(s.programRefresh);
        // Until it has come round twice (a loaded machine draws few frames), or long enough to tell.
        const wraps = refreshes.filter((r, i) => i > 0 && r < refreshes[i - 1]).length;
        if (wraps < 2 && performance.now() - started < 20000) requestAnimationFrame(sample); else done(refreshes);
      })();
    }));
    const played = seen.slice(seen.findIndex((r) => r !== 130));
    assert.ok(played.length > 20, `sampled ${played.length}`);
    assert.ok(played.every((r) => r >= 100 && r <= 130), `between the marks: ${played}`);
    const wraps = played.filter((r, i) => i > 0 && r < played[i - 1]).length;
    assert.ok(wraps >= 1, `it looped: ${played}`);
    assert.ok(played.some((r) => r >= 125) && played.some((r) => r <= 105), `the whole section: ${played}`);

    await page.focus('#stage');
    await page.keyboard.press('F4');
    await page.waitForFunction(() => window.vgaDemo.hook.state().marks.every((m) => m < 0));
    await page.waitForFunction(() => window.vgaDemo.hook.state().programRefresh > 160);
    assert.equal((await state(page)).exportCommand, '');
    assert.equal(await page.isVisible('#export'), false);
  });

  test('running free, an ended program leaves the browser idle: one wait a browser frame', async () => {
    const waitsIn = async (ms) => {
      const w0 = (await state(page)).waits;
      await page.waitForTimeout(ms);
      return (await state(page)).waits - w0;
    };
    await page.evaluate(() => window.vgaDemo.hook.freeRun(true));
    const t0 = await page.evaluate(() => { window.vgaDemo.hook.select(false, 0); return performance.now(); });
    await page.waitForFunction((t) => window.vgaDemo.hook.state().endedAt > t, t0, { timeout: 60000 });
    const ended = await waitsIn(500);
    assert.ok(ended > 0 && ended <= 45, `${ended} waits in 0.5 s after the end`);
    await page.evaluate(() => window.vgaDemo.hook.freeRun(false));
  });

  test('an ended program plays again with Home, steps back with the comma, and keeps the focus', async () => {
    const index = names.indexOf('rotozoom');
    const endedAfter = (t) => page.waitForFunction(([t0, p]) => {
      const s = window.vgaDemo.hook.state();
      return s.ended && s.endedAt > t0 && s.program === p;
    }, [t, index], { timeout: 60000 });
    await page.evaluate(() => window.vgaDemo.hook.freeRun(true));
    const t0 = await page.evaluate((p) => { window.vgaDemo.hook.select(false, p); return performance.now(); }, index);
    // The timeline has the focus as the program ends: it keeps it.
    await page.focus('#seek');
    await endedAfter(t0);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'seek');
    const first = await state(page);
    await page.focus('#stage');
    await page.keyboard.press('Home');
    await endedAfter(first.endedAt);  // played again from its start, to its end
    const again = await state(page);
    assert.equal(again.programRefresh, first.programRefresh);
    await page.keyboard.press(',');
    await page.waitForFunction((r) => {
      const s = window.vgaDemo.hook.state();
      return s.paused && !s.ended && s.programRefresh === r - 1;
    }, again.programRefresh);
    await page.evaluate(() => window.vgaDemo.hook.freeRun(false));
  });

  test('the inspector: its button or F2 shows it in place of the picture, following the show', async () => {
    const summary = () => page.evaluate(() => window.vgaDemo.hook.inspectorSummary());
    const pressed = (on) => page.waitForFunction(
      (v) => document.getElementById('inspect').getAttribute('aria-pressed') === v, String(on));
    // Drawn pictures counted from `n`: waits for the next `more` of them.
    const drawn = (n, more) => page.waitForFunction(
      ([k, m]) => window.vgaDemo.hook.state().inspected >= k + m, [n, more]);
    await page.setViewportSize({ width: 1920, height: 1200 });  // room for the large view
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
      const now = await summary();
      assert.notEqual(now.digest, first.digest, 'the view changes as the show runs');
      // Taking only the rectangles that changed, the canvas holds the whole of the last view.
      assert.equal(now.digest, now.whole, 'the canvas is the module\'s last view');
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
    await page.setViewportSize({ width: 1000, height: 800 });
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
        // The picture has the whole page: the controls lie over it.
        assert.deepEqual([b.sw, b.sh], [width, height], `the stage is the page, ${at}`);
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
        // Drawn again at each size (the ended program's last frame stays on show).
        if ([[1366, 657, 'sharp'], [390, 844, 'sharp'], [700, 1000, 'integer']].some(([w, h, k]) => w === width && h === height && k === scaling)) {
          await assertSharpPicture(page, at);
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

  test('the inspector\'s pixel history: a click on the picture chooses a pixel, the arrows move it while paused, Esc and a click elsewhere clear it', async () => {
    const summary = () => page.evaluate(() => window.vgaDemo.hook.inspectorSummary());
    const drawnAfter = (n) => page.waitForFunction((k) => window.vgaDemo.hook.state().inspected > k, n);
    await page.setViewportSize({ width: 1920, height: 1200 });  // room for the large view
    await page.selectOption('#program', String(names.indexOf('cubepair')));
    await page.waitForFunction(() => window.vgaDemo.hook.state().refresh > 40);
    await page.click('#inspect');
    await page.waitForFunction(() => window.vgaDemo.hook.inspectorSummary().width === 1600);
    await page.keyboard.press('Pause');
    await page.waitForFunction(() => window.vgaDemo.hook.state().paused);
    const paused = await state(page);
    const bare = await summary();
    // A view point to the page's: the canvas shows the 1600 x 960 view scaled to its box.
    const box = await page.locator('#inspector').boundingBox();
    const click = async (vx, vy) => {
      const before = (await state(page)).inspected;
      await page.mouse.click(box.x + (vx + 0.5) * box.width / 1600, box.y + (vy + 0.5) * box.height / 960);
      await drawnAfter(before);
      return (await state(page)).picked;
    };
    // The middle of pixel (160, 100) of the display panel, 640 x 480 at (16, 64).
    const picked = await click(16 + 2 * 160, 64 + Math.floor(100 * 480 / 200) + 1);
    assert.ok(picked, 'a pixel chosen');
    assert.deepEqual([picked.pixel, picked.x, picked.y], [true, 160, 100]);
    assert.equal(picked.refresh, paused.programRefresh, 'explained at the refresh on show');
    assert.ok(picked.writes > 0, 'the byte has its writes');
    const shown = await summary();
    assert.notEqual(shown.digest, bare.digest, 'the history is drawn in the view');
    assert.equal(shown.digest, shown.whole, 'the canvas is the module\'s last view');
    for (const [key, x, y] of [['ArrowRight', 161, 100], ['ArrowDown', 161, 101], ['ArrowLeft', 160, 101], ['ArrowUp', 160, 100]]) {
      const before = (await state(page)).inspected;
      await page.keyboard.press(key);
      await page.waitForFunction(([px, py]) => {
        const p = window.vgaDemo.hook.state().picked;
        return p && p.x === px && p.y === py;
      }, [x, y]);
      await drawnAfter(before);
      assert.equal((await state(page)).picked.refresh, paused.programRefresh, key);
    }
    // The same pixel again: the same history drawn.
    assert.equal((await summary()).digest, shown.digest);
    const before = (await state(page)).inspected;
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => window.vgaDemo.hook.state().picked === null);
    await drawnAfter(before);
    const cleared = await summary();
    assert.notEqual(cleared.digest, shown.digest, 'cleared, the history is gone from the view');
    assert.ok(await click(16 + 2 * 160, 64 + 241));
    assert.equal(await click(1500, 900), null, 'a click elsewhere clears it');
    assert.equal((await summary()).digest, cleared.digest, 'and leaves the view as Esc did');
    await page.keyboard.press('Pause');
    await page.click('#inspect');
  });
});

// A visitor's page, each test from a fresh load: the keyboard alone, the
// address, a phone with touch, and what the page says when it cannot play.
describe('the page for a visitor', () => {
  let session;
  before(async () => { session = await startBrowser(); });
  after(async () => { await session?.close(); });

  // The timeline first; its step buttons join while paused.
  const CONTROLS = ['seek', 'goto', 'mark-start', 'mark-end', 'clear-marks', 'previous', 'program', 'next', 'pause', 'pace', 'inspect', 'screenshot', 'fullscreen', 'scaling', 'help'];
  const focused = (page) => page.evaluate(() => document.activeElement.id);
  // Waits until `page` plays this program (the show's or alone).
  const playingIn = (page, show, program) => page.waitForFunction(([sh, p]) => {
    const s = window.vgaDemo.hook.state();
    return s.show === sh && s.program === p;
  }, [show, program]);
  // The controls over the picture (and the line on what this is above them),
  // shown or faded, once they have settled.
  const CHROME = `(() => {
    const bar = getComputedStyle(document.getElementById('bar'));
    const about = getComputedStyle(document.getElementById('about'));
    if (bar.opacity === '1' && about.opacity === '1' && bar.pointerEvents !== 'none') return 'shown';
    if (bar.opacity === '0' && about.opacity === '0' && bar.pointerEvents === 'none') return 'faded';
    return 'changing';
  })()`;
  const chrome = (page, shown) => page.waitForFunction(`${CHROME} === '${shown ? 'shown' : 'faded'}'`, null, { timeout: 8000 });
  const stillShown = async (page, ms, what) => {
    await chrome(page, true);
    await page.waitForTimeout(ms);
    assert.equal(await page.evaluate(CHROME), 'shown', what);
  };

  test('WebGL, asked for, draws what the 2D canvas draws: the picture and the inspector view', async () => {
    const drawn = [];
    for (const way of ['2d', 'webgl']) {
      const { page, errors } = await openPage(session.browser, `${session.url}?draw=${way}#polygons`);
      await playToRefresh(page, '2', 200, 2);
      const picture = await page.evaluate(() => window.vgaDemo.hook.picture());
      assert.equal(picture.kind, way);
      const s = await state(page);
      await page.evaluate(() => window.vgaDemo.hook.setInspecting(true));
      await page.waitForFunction((n) => window.vgaDemo.hook.state().inspected > n, s.inspected);
      drawn.push({ picture: Buffer.from(picture.rgba), view: await page.evaluate(() => window.vgaDemo.hook.inspectorSummary()) });
      assert.deepEqual(errors, []);
      await page.close();
    }
    assert.ok(drawn[0].picture.equals(drawn[1].picture), 'the picture');
    assert.ok(drawn[0].view.colours >= 8, `a drawn view: ${drawn[0].view.colours} colours`);
    assert.deepEqual(drawn[1].view, drawn[0].view, 'the view');
  });

  test('every control is reached and used by keyboard alone; Shift+Tab comes back to the picture', async () => {
    const { page, errors } = await openPage(session.browser, session.url);
    assert.equal(await focused(page), 'stage', 'the picture has focus at the start');
    const order = [];
    for (let i = 0; i < CONTROLS.length; i++) {
      await page.keyboard.press('Tab');
      order.push(await focused(page));
    }
    assert.deepEqual(order, CONTROLS);
    for (let i = 0; i < CONTROLS.length; i++) await page.keyboard.press('Shift+Tab');
    assert.equal(await focused(page), 'stage');

    const to = async (id) => { await page.focus('#' + id); assert.equal(await focused(page), id); };
    const playing = (show, program) => page.waitForFunction(([sh, p]) => {
      const s = window.vgaDemo.hook.state();
      return s.show === sh && s.program === p && !s.ended;
    }, [show, program]);
    await to('next');
    await page.keyboard.press('Enter');
    await playing(true, 1);
    await page.keyboard.press('Space');
    await playing(true, 2);
    assert.equal(await focused(page), 'next', 'a key press leaves the focus where it was');
    await to('previous');
    await page.keyboard.press('Enter');
    await playing(true, 1);
    await to('program');
    await page.keyboard.press('ArrowDown');  // a closed menu moves to the next choice
    await playing(false, 0);
    await to('pause');
    await page.keyboard.press('Space');
    await page.waitForFunction(() => window.vgaDemo.hook.state().paused);
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => !window.vgaDemo.hook.state().paused);
    await to('inspect');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => window.vgaDemo.hook.state().inspected > 0);
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => !window.vgaDemo.hook.state().inspecting);
    await to('screenshot');
    const [download] = await Promise.all([page.waitForEvent('download'), page.keyboard.press('Enter')]);
    assert.match(download.suggestedFilename(), /^slideshow-\d{6}\.png$/);
    await to('scaling');
    await page.keyboard.press('ArrowDown');
    await page.waitForFunction(() => window.vgaDemo.hook.state().scaling === 'integer');
    await page.keyboard.press('ArrowUp');
    await to('help');
    await page.keyboard.press('Enter');
    assert.equal(await page.isVisible('#keys'), true);
    assert.match(await page.textContent('#keys'), /Page Down, Page Up/);
    await page.keyboard.press('Enter');
    assert.equal(await page.isVisible('#keys'), false);
    await to('fullscreen');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.fullscreenElement?.id === 'player');
    assert.equal(await focused(page), 'stage', 'full screen gives the keys to the picture');
    await page.evaluate(() => document.exitFullscreen());
    // Esc on a control goes back to the picture.
    await to('inspect');
    await page.keyboard.press('Escape');
    assert.equal(await focused(page), 'stage');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('the PC has the keys only while the picture has focus; the browser keeps its own', async () => {
    const { page, errors } = await openPage(session.browser, session.url);
    const sent = async () => (await state(page)).keysSent;
    // Typed with a control focused, nothing reaches the PC.
    for (const id of ['program', 'next', 'scaling']) {
      await page.focus('#' + id);
      const before = await sent();
      for (const key of ['a', 'x', '1']) await page.keyboard.press(key);
      assert.equal(await sent(), before, `keys typed on #${id}`);
    }
    // A click on the picture after a click on the menu gives the PC its keys again.
    await page.click('#program');
    await page.keyboard.press('Escape');  // closes the menu's list
    await page.click('#stage');
    assert.equal(await focused(page), 'stage');
    let before = await sent();
    await page.keyboard.press('a');
    assert.equal(await sent(), before + 2, 'a press and a release');
    // Esc held on a control: its first press leaves the control, and as it
    // repeats it is the PC's (held, as credits wants it), let go once.
    await page.focus('#next');
    before = await sent();
    await page.keyboard.down('Escape');
    assert.equal(await focused(page), 'stage');
    assert.equal(await sent(), before, 'the press that left the control is not the PC\'s');
    await page.keyboard.down('Escape');  // a repeat
    await page.keyboard.down('Escape');
    assert.equal(await sent(), before + 1);
    await page.keyboard.up('Escape');
    assert.equal(await sent(), before + 2);
    // A key held while the picture loses focus is let go in the PC.
    before = await sent();
    await page.keyboard.down('z');
    await page.focus('#next');
    await page.keyboard.up('z');
    assert.equal(await sent(), before + 2);
    // Which keys the picture takes: dispatched as the browser would, on the picture.
    const keys = await page.evaluate(() => {
      const stage = document.getElementById('stage');
      stage.focus();
      const results = {};
      const cases = { F5: {}, F6: {}, F4: {}, F11: {}, F12: {}, F3: {}, Tab: {}, ArrowLeft_alt: { altKey: true },
        KeyR_ctrl: { ctrlKey: true }, KeyL_ctrl: { ctrlKey: true }, Escape: {}, KeyA: {}, ArrowUp: {}, Space: {} };
      for (const [name, mods] of Object.entries(cases)) {
        const code = name.split('_')[0];
        const sentBefore = window.vgaDemo.hook.state().keysSent;
        const e = new KeyboardEvent('keydown', { code, key: code, bubbles: true, cancelable: true, ...mods });
        const kept = stage.dispatchEvent(e);
        stage.dispatchEvent(new KeyboardEvent('keyup', { code, key: code, bubbles: true, cancelable: true, ...mods }));
        results[name] = { browsers: kept, toPc: window.vgaDemo.hook.state().keysSent - sentBefore };
      }
      return results;
    });
    // The loop's marks are the page's, as the window's (Ctrl+R still reloads).
    for (const name of ['F5', 'F6', 'F4']) assert.deepEqual(keys[name], { browsers: false, toPc: 0 }, name);
    for (const name of ['F11', 'F12', 'F3', 'Tab', 'ArrowLeft_alt', 'KeyR_ctrl', 'KeyL_ctrl']) {
      assert.deepEqual(keys[name], { browsers: true, toPc: 0 }, name);
    }
    for (const name of ['Escape', 'KeyA', 'ArrowUp', 'Space']) assert.deepEqual(keys[name], { browsers: false, toPc: 2 }, name);
    // The page's own keys, as the window's, from the picture or a button.
    await page.focus('#stage');
    await page.keyboard.press('PageDown');
    await page.waitForFunction(() => window.vgaDemo.hook.state().program === 1);
    await page.focus('#inspect');
    await page.keyboard.press('PageUp');
    await page.waitForFunction(() => window.vgaDemo.hook.state().program === 0);
    await page.keyboard.press('F1');
    assert.equal(await page.isVisible('#keys'), true);
    await page.keyboard.press('F1');
    assert.equal(await page.isVisible('#keys'), false);
    // Esc closes the list first, from the picture (not reaching the PC) or a control.
    for (const id of ['stage', 'help']) {
      await page.focus('#' + id);
      await page.keyboard.press('F1');
      assert.equal(await page.isVisible('#keys'), true, id);
      const before = await sent();
      await page.keyboard.press('Escape');
      assert.equal(await page.isVisible('#keys'), false, `Esc on #${id} closes the keys`);
      assert.equal(await page.getAttribute('#help', 'aria-expanded'), 'false');
      assert.equal(await sent(), before, `Esc on #${id} that closed the keys is not the PC's`);
    }
    await page.focus('#inspect');
    await page.keyboard.press('Pause');
    await page.waitForFunction(() => window.vgaDemo.hook.state().paused);
    // The full stop steps one refresh at a time while paused.
    const at = (await state(page)).refresh;
    await page.keyboard.press('.');
    await page.waitForFunction((r) => window.vgaDemo.hook.state().refresh === r + 1 && window.vgaDemo.hook.state().paused, at);
    await page.keyboard.press('.');
    await page.waitForFunction((r) => window.vgaDemo.hook.state().refresh === r + 2 && window.vgaDemo.hook.state().paused, at);
    await page.waitForTimeout(300);
    assert.equal((await state(page)).refresh, at + 2, 'it stays paused after a step');
    const slideshow = nativeFrames('slideshow', [at + 2]).get(at + 2);
    assertSameFrame(await shownFrame(page), slideshow, `slideshow stepped to ${at + 2}`);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('the address holds the program: a reload, a pasted link, Back and Forward', async () => {
    const { page, errors } = await openPage(session.browser, session.url);
    const playing = (show, program) => playingIn(page, show, program);
    assert.deepEqual(await page.evaluate(() => ['', '#show', '#show/polygons', '#rotozoom', '#credits@1500',
      '#nosuch', '#show/nosuch', '#%E0'].map((h) => {
      const a = window.vgaDemo.hook.parseAddress(h);
      return [a.known, a.show, a.program, a.refresh];
    })), [[true, true, 0, null], [true, true, 0, null], [true, true, 2, null], [true, false, 1, null],
      [true, false, 7, 1500], [false, true, 0, null], [false, true, 0, null], [false, true, 0, null]]);
    await page.selectOption('#program', '3');
    await playing(false, 3);
    assert.equal(new URL(page.url()).hash, '#texcube');
    await page.reload();
    await page.evaluate(() => window.vgaDemo.ready);
    await playing(false, 3);
    await page.click('#next');
    await playing(false, 4);
    assert.equal(new URL(page.url()).hash, '#dotcube');
    await page.selectOption('#program', 'show');
    await playing(true, 0);
    await page.click('#next');
    await playing(true, 1);
    assert.equal(new URL(page.url()).hash, '#show/rotozoom');
    await page.goBack();
    await playing(true, 0);
    await page.goBack();
    await playing(false, 4);
    await page.goBack();
    await playing(false, 3);
    await page.goForward();
    await playing(false, 4);
    // A link pasted into a new tab opens where it was taken.
    const other = await openPage(session.browser, session.url + '#show/polygons');
    assert.deepEqual([(await state(other.page)).show, (await state(other.page)).program], [true, 2]);
    await other.page.close();
    const unknown = await openPage(session.browser, session.url + '#nosuch');
    assert.equal((await state(unknown.page)).show, true);
    assert.match(await unknown.page.textContent('#status'), /nosuch/);
    await unknown.page.close();
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a reload or a return while it plays goes on from the same refresh; a new tab starts afresh', async () => {
    const { page, errors } = await openPage(session.browser, session.url + '#texcube');
    const at = (min) => page.waitForFunction((n) => window.vgaDemo.hook.state().programRefresh > n, min, { timeout: 30000 });
    const placeAfter = async (leave) => {
      await at(100);
      const before = (await state(page)).programRefresh;
      await leave();
      await page.evaluate(() => window.vgaDemo.ready);
      // Its first refresh on show: the sought one, or (started afresh) the first.
      await page.waitForFunction(() => window.vgaDemo.hook.state().programRefresh > 0);
      return [before, (await state(page)).programRefresh];
    };
    for (const [what, address, program, leave] of [
      ['a reload', '#texcube', [false, 3], () => page.reload()],
      ['a reload in the show', '#show/texcube', [true, 3], () => page.reload()],
      ['Back to it', '#texcube', [false, 3], async () => { await page.goto('about:blank'); await page.goBack(); }]]) {
      if (new URL(page.url()).hash !== address) {
        await page.evaluate((a) => { location.hash = a; }, address);
        await playingIn(page, ...program);
        await page.waitForFunction(() => window.vgaDemo.hook.state().programRefresh < 50);  // from its start
      }
      const [before, after] = await placeAfter(leave);
      const s = await state(page);
      assert.deepEqual([s.show, s.program], program, what);
      assert.ok(after >= before && after < before + 70, `${what}: refresh ${before}, then ${after}`);
      assert.equal(s.paused, false, `${what}: it plays on`);
      assert.equal(new URL(page.url()).hash, address, what);
    }
    // The same address in another tab is a new visit: from the start.
    const other = await openPage(session.browser, session.url + '#texcube');
    assert.ok((await state(other.page)).programRefresh < 50, 'a new tab starts afresh');
    await other.page.close();
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('the closed menu by keyboard: only what the visitor settles on starts, with one history entry', async () => {
    const { page, errors } = await openPage(session.browser, session.url);
    const playing = (show, program) => playingIn(page, show, program);
    const counts = () => page.evaluate(() => [window.vgaDemo.hook.state().starts, history.length]);
    await page.focus('#program');
    // A pause in the choosing: the show to polygons in three steps, one start.
    let [starts, entries] = await counts();
    for (let i = 0; i < 3; i++) await page.keyboard.press('ArrowDown');
    assert.equal((await state(page)).choice, '2', 'choosing');
    assert.deepEqual(await counts(), [starts, entries], 'nothing starts while the visitor is choosing');
    assert.equal(await page.inputValue('#program'), '2', 'the menu shows the choice');
    await playing(false, 2);
    assert.deepEqual(await counts(), [starts + 1, entries + 1], 'one start, one history entry');
    assert.equal(new URL(page.url()).hash, '#polygons');
    // Enter plays the choice at once.
    [starts, entries] = await counts();
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('ArrowUp');
    assert.equal((await state(page)).choice, '0', 'choosing again');
    await page.keyboard.press('Enter');
    assert.equal((await state(page)).choice, null, 'Enter plays the choice at once');
    await playing(false, 0);
    assert.deepEqual(await counts(), [starts + 1, entries + 1]);
    // Leaving the menu plays it too.
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Tab');
    assert.equal((await state(page)).choice, null, 'leaving the menu plays the choice at once');
    await playing(false, 1);
    // Back goes to the choices, not to each step on the way.
    await page.goBack();
    await playing(false, 0);
    await page.goBack();
    await playing(false, 2);
    await page.goBack();
    await playing(true, 0);
    assert.deepEqual(errors, []);
    await page.close();
  });

  // The program's refresh on show, paused there.
  const pausedAtProgramRefresh = (page, r) => page.waitForFunction((n) => {
    const s = window.vgaDemo.hook.state();
    return s.paused && s.programRefresh === n && s.refresh === n;
  }, r, { timeout: 60000 });

  test('a link to a refresh opens paused there on the native frame; the timeline and step buttons by keyboard', async () => {
    const { page, errors } = await openPage(session.browser, session.url + '#credits@1500');
    const native = nativeFrames('credits', [1, 1499, 1500, 1501, 1502]);
    await pausedAtProgramRefresh(page, 1500);
    assertSameFrame(await shownFrame(page), native.get(1500), 'credits at #credits@1500');
    assert.equal(new URL(page.url()).hash, '#credits@1500');
    assert.match(await page.textContent('#position'), /^refresh 1500 of 2047 · 21\.40 s$/);
    // The slider's own keys: one refresh back and on, the start.
    await page.focus('#seek');
    await page.keyboard.press('ArrowLeft');
    await pausedAtProgramRefresh(page, 1499);
    assertSameFrame(await shownFrame(page), native.get(1499), 'one back by the slider');
    assert.equal(new URL(page.url()).hash, '#credits@1499');
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('ArrowRight');
    await pausedAtProgramRefresh(page, 1501);
    assertSameFrame(await shownFrame(page), native.get(1501), 'two on by the slider');
    // The buttons, in the tab order beside the slider while paused.
    await page.focus('#seek');
    await page.keyboard.press('Shift+Tab');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'back');
    await page.keyboard.press('Enter');
    await pausedAtProgramRefresh(page, 1500);
    assertSameFrame(await shownFrame(page), native.get(1500), 'the back button');
    await page.click('#forward');
    await page.click('#forward');
    await pausedAtProgramRefresh(page, 1502);
    assertSameFrame(await shownFrame(page), native.get(1502), 'the forward button');
    // The comma steps back from the picture, Home goes to the start.
    await page.focus('#stage');
    await page.keyboard.press('Comma');
    await pausedAtProgramRefresh(page, 1501);
    await page.keyboard.press('Home');
    await pausedAtProgramRefresh(page, 1);
    assertSameFrame(await shownFrame(page), native.get(1), 'Home');
    // Playing, the buttons are off and the address holds the program alone.
    await page.click('#pause');
    await page.waitForFunction(() => !window.vgaDemo.hook.state().paused);
    assert.equal(await page.isDisabled('#back'), true);
    assert.equal(await page.isDisabled('#forward'), true);
    assert.equal(new URL(page.url()).hash, '#credits');
    // `@N+` plays on from there.
    const playingOn = await openPage(session.browser, session.url + '#polygons@300+');
    await playingOn.page.waitForFunction(() => window.vgaDemo.hook.state().refresh > 300);
    assert.equal((await state(playingOn.page)).paused, false);
    await playingOn.page.close();
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('the controls lie over the picture: faded while it plays; back on a mouse move, the focus, a pause or the keys', async () => {
    const { page, errors } = await openPage(session.browser, session.url + '#show/polygons', { width: 1366, height: 657 });
    // The picture has the page's whole height, the controls over it.
    const picture = () => page.evaluate(() => {
      const b = document.getElementById('screen').getBoundingClientRect();
      return [Math.round(b.x), Math.round(b.y), Math.round(b.width), Math.round(b.height)];
    });
    const placed = await picture();
    assert.deepEqual(placed, [245, 0, 876, 657]);
    await chrome(page, false);  // they fade while it plays untouched
    await page.mouse.move(600, 300);
    await chrome(page, true);
    await chrome(page, false);
    // The mouse resting on them keeps them.
    const shot = await page.locator('#screenshot').boundingBox();
    await page.mouse.move(shot.x + 10, shot.y + 10);  // shows them,
    await chrome(page, true);
    await page.mouse.move(shot.x + 12, shot.y + 12);  // and then it is on them
    await stillShown(page, 3500, 'the mouse on the controls');
    await page.mouse.move(600, 200);
    await chrome(page, false);
    // By keyboard: each control, faded or not, shows them with its focus ring while it has the focus.
    await page.focus('#stage');
    for (const id of CONTROLS) {
      await page.keyboard.press('Tab');
      assert.equal(await focused(page), id);
      await chrome(page, true);
      const ring = await page.evaluate(() => {
        const c = getComputedStyle(document.activeElement);
        return [c.outlineStyle, c.outlineWidth, c.outlineColor];
      });
      assert.deepEqual(ring, ['solid', '3px', 'rgb(255, 204, 51)'], `#${id}'s focus ring`);
    }
    await stillShown(page, 3500, 'a control with the focus');
    await page.keyboard.press('Escape');
    assert.equal(await focused(page), 'stage');
    await chrome(page, false);
    // Paused, they stay; playing on, they go.
    await page.keyboard.press('Pause');
    await stillShown(page, 3500, 'paused');
    await page.keyboard.press('Pause');
    await chrome(page, false);
    // The keys: over the picture and clear of the controls, which stay while they are open.
    await page.keyboard.press('F1');
    await stillShown(page, 3500, 'the keys open');
    const [keys, bar] = await Promise.all(['#keys', '#bar'].map((id) => page.locator(id).boundingBox()));
    assert.ok(keys.y + keys.height <= bar.y + 0.5, `the keys end at ${keys.y + keys.height}, the bar starts at ${bar.y}`);
    await page.keyboard.press('Escape');
    await chrome(page, false);
    assert.deepEqual(await picture(), placed, 'the picture never moved');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('axe-core finds nothing to fault: playing, faded, paused, with the keys, the inspector, on a phone', async () => {
    const check = async (page, what) => {
      await page.waitForFunction(`${CHROME} !== 'changing'`);  // half faded, their contrast is less
      if (!(await page.evaluate(() => typeof window.axe === 'object'))) await page.addScriptTag({ path: AXE });
      const found = await page.evaluate(async () => (await window.axe.run(document)).violations
        .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`));
      assert.deepEqual(found, [], what);
    };
    const { page, errors } = await openPage(session.browser, session.url, { width: 1366, height: 657 });
    await check(page, 'playing');
    await chrome(page, false);
    await check(page, 'faded');
    await page.keyboard.press('Pause');
    await page.waitForFunction(() => window.vgaDemo.hook.state().paused);
    await check(page, 'paused');
    await page.keyboard.press('F1');
    await check(page, 'the keys open');
    await page.keyboard.press('Escape');
    await page.keyboard.press('F2');
    await page.waitForFunction(() => window.vgaDemo.hook.state().inspected > 0);
    await check(page, 'the inspector');
    assert.deepEqual(errors, []);
    await page.close();
    const context = await session.browser.newContext(phone);
    const onPhone = await context.newPage();
    await onPhone.goto(session.url + '#credits');
    await onPhone.evaluate(() => window.vgaDemo.ready);
    await check(onPhone, 'on a phone, in credits');
    await context.close();
  });

  test('the inspector at a legible size: sharp, whole pixels, between the controls; the compact view or scrolled where the large one does not fit', async () => {
    // The page's viewport and device pixels a CSS pixel; the view it shows, its
    // device pixels a pixel of the view, and whether it scrolls.
    const cases = [
      [1920, 1200, 1, 1600, 1, false], [1920, 969, 1, 1280, 1, false], [1366, 657, 1, 1280, 1, true],
      [1280, 720, 1, 1280, 1, true], [2732, 1314, 1, 1600, 1, false], [1366, 657, 2, 1600, 1, false],
      [1366, 657, 3, 1280, 2, false], [390, 844, 3, 1280, 2, true]];
    for (const [width, height, ratio, view, k, scrolls] of cases) {
      const at = `${width}x${height} at ${ratio} device pixels a pixel`;
      const context = await session.browser.newContext({ viewport: { width, height }, deviceScaleFactor: ratio });
      const page = await context.newPage();
      await page.goto(session.url + '#slideshow@300');
      await page.evaluate(() => window.vgaDemo.ready);
      await page.keyboard.press('F2');
      await page.waitForFunction((w) => window.vgaDemo.hook.inspectorSummary().width === w, view, { timeout: 5000 }).catch(() => { throw new Error(at + ": no view of width " + view); });
      const got = await page.evaluate(() => {
        const box = (id) => document.getElementById(id).getBoundingClientRect();
        const stage = document.getElementById('stage');
        const c = box('inspector');
        return { w: c.width, h: c.height, stage: box('stage'), about: box('about'), bar: box('bar'),
                 scrolls: stage.scrollWidth > stage.clientWidth || stage.scrollHeight > stage.clientHeight,
                 summary: window.vgaDemo.hook.inspectorSummary() };
      });
      assert.deepEqual([got.summary.width, got.summary.height], [view, view === 1600 ? 960 : 720], at);
      assert.ok(got.summary.colours >= 8, `${at}: drawn`);
      // Whole device pixels a pixel of the view, at least k, and never below half a CSS pixel.
      const scale = got.w * ratio / view;
      assert.ok(Math.abs(scale - Math.round(scale)) < 0.01 && Math.round(scale) >= k, `${at}: ${scale} device pixels a pixel`);
      if (!scrolls) assert.equal(Math.round(scale), Math.floor(Math.min(got.stage.width * ratio / view, got.stage.height * ratio / (view * 0.6))), `${at}: the largest whole multiple`);
      assert.ok(got.w / view >= 0.5, `${at}: ${got.w / view} CSS pixels a pixel`);
      assert.equal(got.scrolls, scrolls, `${at}: scrolls`);
      // The controls above and below it, not over it.
      assert.ok(got.stage.top >= got.about.bottom - 0.5 && got.stage.bottom <= got.bar.top + 0.5, `${at}: between the controls`);
      await context.close();
    }
  });

  test('the timeline by touch: a tap goes to that refresh, a drag follows the finger', async () => {
    const context = await session.browser.newContext(phone);
    const page = await context.newPage();
    await page.goto(session.url + '#rotozoom@10');
    await page.evaluate(() => window.vgaDemo.ready);
    await pausedAtProgramRefresh(page, 10);
    const b = await page.locator('#seek').boundingBox();
    assert.ok(b.height >= 44, `the slider is ${b.height} high`);
    // A tap at three quarters of the track: about refresh 174 of 232.
    await page.tap('#seek', { position: { x: b.width * 0.75, y: b.height / 2 } });
    await page.waitForFunction(() => {
      const s = window.vgaDemo.hook.state();
      return s.paused && Math.abs(s.programRefresh - 174) <= 8 && s.refresh === s.programRefresh;
    }, null, { timeout: 30000 });
    const tapped = (await state(page)).programRefresh;
    assertSameFrame(await shownFrame(page), nativeFrames('rotozoom', [tapped]).get(tapped), 'rotozoom tapped');
    // A drag by touch back to the first quarter.
    const cdp = await context.newCDPSession(page);
    const y = b.y + b.height / 2;
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: b.x + b.width * 0.75, y }] });
    for (const f of [0.6, 0.45, 0.3, 0.25]) {
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: [{ x: b.x + b.width * f, y }] });
    }
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    await page.waitForFunction(() => {
      const s = window.vgaDemo.hook.state();
      return s.paused && Math.abs(s.programRefresh - 58) <= 8 && s.refresh === s.programRefresh;
    }, null, { timeout: 30000 });
    const dragged = (await state(page)).programRefresh;
    assertSameFrame(await shownFrame(page), nativeFrames('rotozoom', [dragged]).get(dragged), 'rotozoom dragged');
    await context.close();
  });

  test('on a phone with touch: the credits left by the on-screen key, paused from full screen', async () => {
    const context = await session.browser.newContext(phone);
    const page = await context.newPage();
    await page.goto(session.url + '#credits');
    await page.evaluate(() => window.vgaDemo.ready);
    await page.waitForFunction(() => window.vgaDemo.hook.state().refresh > 100);
    // Every control a finger's size.
    for (const id of [...CONTROLS, 'hold']) {
      const b = await page.locator('#' + id).boundingBox();
      assert.ok(b.width >= 44 && b.height >= 44, `#${id}: ${b.width} x ${b.height}`);
    }
    // Held by touch, the key ends the credits at the end of a line; a tap is not enough.
    const cdp = await context.newCDPSession(page);
    const b = await page.locator('#hold').boundingBox();
    const point = [{ x: b.x + b.width / 2, y: b.y + b.height / 2 }];
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: point });
    await page.waitForFunction(() => window.vgaDemo.hook.state().ended, null, { timeout: 30000 });
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    assert.match(await page.textContent('#message'), /credits has ended/);
    assert.equal(await page.isVisible('#hold'), false);
    // Pause is no use once it has ended, and says nothing over the end.
    await page.tap('#pause', { force: true });  // marked disabled, it stays in the tab order
    await page.waitForTimeout(200);
    assert.equal((await state(page)).paused, false);
    assert.match(await page.textContent('#message'), /credits has ended/);
    // The controls fade while it plays; a tap where one lay only brings them back.
    await page.selectOption('#program', 'show');
    await page.waitForFunction(() => window.vgaDemo.hook.state().show && window.vgaDemo.hook.state().refresh > 20);
    await chrome(page, false);
    const next = await page.locator('#next').boundingBox();
    await page.touchscreen.tap(next.x + next.width / 2, next.y + next.height / 2);
    await chrome(page, true);
    assert.equal((await state(page)).program, 0, 'the faded Next was not pressed');
    // Full screen: the same; a tap brings the controls, and Pause pauses.
    await page.tap('#fullscreen');
    await page.waitForFunction(() => document.fullscreenElement?.id === 'player');
    await chrome(page, false);
    await page.tap('#stage', { position: { x: 100, y: 100 } });
    await chrome(page, true);
    await page.tap('#pause');
    await page.waitForFunction(() => window.vgaDemo.hook.state().paused);
    await stillShown(page, 3500, 'paused in full screen');
    // Playing on, unused, the controls go again.
    await page.tap('#pause');
    await chrome(page, false);
    // The inspector stays legible: the compact view, two device pixels a pixel, scrolled, with a word on it.
    await page.evaluate(() => document.exitFullscreen());
    await page.tap('#stage', { position: { x: 100, y: 100 } });
    await chrome(page, true);
    await page.tap('#inspect');
    await page.waitForFunction(() => window.vgaDemo.hook.inspectorSummary().width === 1280);
    const view = await page.locator('#inspector').boundingBox();
    assert.equal(Math.round(view.width * 3), 1280 * 2);
    assert.equal(await page.isVisible('#narrow'), true);
    assert.ok(await page.evaluate(() => document.getElementById('stage').scrollWidth > document.getElementById('stage').clientWidth));
    await page.evaluate(() => document.getElementById('stage').scrollTo(300, 200));
    await page.waitForFunction(() => document.getElementById('narrow').hidden, null, { timeout: 2000 });
    await context.close();
  });

  test('small things: Pause keeps its width, the stage says it runs, the picture has a name, Screenshot takes the inspector too', async () => {
    const { page, errors } = await openPage(session.browser, session.url);
    // The slideshow begins on black: the page says it runs until a picture shows.
    assert.equal(await page.textContent('#message'), 'Starting…');
    await page.waitForFunction(() => document.getElementById('message').textContent === '', null, { timeout: 10000 });
    assert.ok((await state(page)).refresh < 400, 'gone once the picture shows');
    const width = () => page.evaluate(() => document.getElementById('pause').getBoundingClientRect().width);
    const playingWidth = await width();
    await page.click('#pause');
    await page.waitForFunction(() => window.vgaDemo.hook.state().paused);
    assert.equal(await width(), playingWidth);
    assert.equal(await page.getAttribute('#pause', 'aria-label'), 'Resume');
    await page.click('#pause');
    assert.equal(await page.getAttribute('#stage', 'aria-label'), "The emulated PC's display: keys typed here go to the PC");
    assert.match(await page.textContent('#progress'), /Playing slideshow · the show, 1 of 8 · 0:0\d\.\d · refresh \d+/);
    assert.match(await page.textContent('#about'), /VGA demo/);
    await page.click('#inspect');
    await page.waitForFunction(() => window.vgaDemo.hook.state().inspected > 0);
    const downloads = [];
    page.on('download', (d) => downloads.push(d.suggestedFilename()));
    await page.click('#screenshot');
    await page.waitForFunction(() => /inspector\.png/.test(document.getElementById('status').textContent));
    await page.waitForTimeout(300);
    assert.equal(downloads.length, 2);
    assert.match(downloads[0], /^slideshow-\d{6}\.png$/);
    assert.equal(downloads[1], downloads[0].replace('.png', '-inspector.png'));
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('plain messages when it cannot play: a file, a missing or damaged module, an old browser, no script', async () => {
    const message = async (url, setUp) => {
      const context = await session.browser.newContext(setUp?.context);
      const page = await context.newPage();
      if (setUp?.page) await setUp.page(page);
      await page.goto(url);
      await page.waitForFunction(() => window.vgaDemo === undefined || window.vgaDemo.hook.state().failure ||
                                       document.getElementById('message').textContent.includes('too old'));
      const text = await page.textContent('#message');
      // Nothing still says it is loading.
      const rest = await page.evaluate(() => [document.getElementById('program').options[0].text,
        document.getElementById('playing').textContent]);
      await context.close();
      return { text, rest };
    };
    const answer = (file, status, body = 'no') => ({ page: (p) => p.route('**/' + file, (r) => r.fulfill({ status, body })) });
    const cases = [
      ['missing module', session.url, answer('vga-demo.wasm', 404), /vga-demo\.wasm\) is missing/],
      ['a server error', session.url, answer('vga-demo.wasm', 500), /server failed to send .*vga-demo\.wasm.*500/],
      ['a refusal', session.url, answer('vga-demo.wasm', 403), /server refused to send .*vga-demo\.wasm.*403/],
      ['missing page script', session.url, answer('page.js', 404), /page’s own script \(page\.js\) did not load/],
      ['missing PNG script', session.url, answer('png.js', 404), /page’s own script \(png\.js\) did not load/],
      ['missing drawing script', session.url, answer('draw.js', 404), /page’s own script \(draw\.js\) did not load/],
      // A browser that cannot parse today's JavaScript: page.js arrives and does not start.
      ['page script too new', session.url, answer('page.js', 200, 'let a = ;'), /This browser is too old/],
      ['damaged module', session.url, { page: (p) => p.route('**/vga-demo.wasm', (r) => r.fulfill({ status: 200, body: Buffer.from('not a module') })) },
        /vga-demo\.wasm\) arrived damaged/],
      ['missing loader', session.url, { page: (p) => p.route('**/vga-demo.js', (r) => r.fulfill({ status: 404, body: 'no' })) },
        /vga-demo\.js\) did not load/],
      ['no WebAssembly', session.url, { page: (p) => p.addInitScript(() => { delete window.WebAssembly; }) },
        /This browser is too old/],
      ['a file', 'file://' + join(webDir, 'index.html'), {}, /opened as a file.*Serve this folder.*python3 -m http\.server/],
    ];
    for (const [what, url, setUp, want] of cases) {
      const { text, rest } = await message(url, setUp);
      assert.match(text, want, what);
      assert.doesNotMatch(text, /emcc|Emscripten|abort|TypeError|-s[A-Z]/, `${what}: no toolchain's words`);
      if (what !== 'missing module') assert.doesNotMatch(text, /missing/, what);
      assert.deepEqual(rest, ['Nothing to play', 'The show cannot play here.'], what);
    }
    const context = await session.browser.newContext({ javaScriptEnabled: false });
    const page = await context.newPage();
    await page.goto(session.url);
    const seen = await page.innerText('body');
    assert.match(seen, /With JavaScript turned off nothing can play/);
    assert.doesNotMatch(seen, /Loading/, 'no script: nothing says it is loading');
    await context.close();
  });
});
