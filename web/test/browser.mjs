// What the browser tests and measurements share: the served page, the
// system's Chromium driven by Playwright, and native reference frames.
import { execFileSync } from 'node:child_process';
import { accessSync, constants, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { delimiter, dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { serve } from '../serve.mjs';
import { readIndexedPng } from './png.mjs';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
export const webDir = process.env.DEMO_WEB_DIR || join(repo, 'build-web', 'site');
export const nativeBin = process.env.DEMO_NATIVE_BIN || join(repo, 'build', 'bin');

// The browser: $CHROMIUM, else the first Chromium on PATH.
export function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || '').split(delimiter)) {
    for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
      const path = join(dir, name);
      try {
        accessSync(path, constants.X_OK);
        return path;
      } catch { /* not here */ }
    }
  }
  throw new Error('no Chromium on PATH (set CHROMIUM to its path)');
}

// Flags for a closed network: no background connections, no first-run work.
// $DEMO_CHROMIUM_FLAGS (space-separated) replaces the first, `--disable-gpu`,
// for a measurement with Chromium's own choice of drawing (an empty value) or another.
const CHROMIUM_FLAGS = [...(process.env.DEMO_CHROMIUM_FLAGS ?? '--disable-gpu').split(' ').filter(Boolean),
  '--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'];

export async function startBrowser() {
  const server = await serve(webDir);
  const browser = await chromium.launch({ executablePath: findChromium(), args: CHROMIUM_FLAGS });
  const url = `http://127.0.0.1:${server.address().port}/`;
  return { server, browser, url, async close() { await browser.close(); server.close(); } };
}

// Opens the page and waits for its first frame; collects console errors.
export async function openPage(browser, url, viewport = { width: 1000, height: 800 }) {
  const page = await browser.newPage({ viewport, acceptDownloads: true });
  const errors = [];
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  page.on('pageerror', (e) => errors.push(e.message));
  // A request the page's own reload or navigation cut short is no fault.
  page.on('requestfailed', (r) => {
    if (r.failure()?.errorText !== 'net::ERR_ABORTED') errors.push('request failed: ' + r.url());
  });
  await page.goto(url);
  await page.evaluate(() => window.vgaDemo.ready);
  await page.waitForFunction(() => {
    const s = window.vgaDemo.hook.state();
    return s.presented > 0 && s.program >= 0;
  });
  return { page, errors };
}

export const state = (page) => page.evaluate(() => window.vgaDemo.hook.state());

// Waits until the page is paused with this refresh's frame on screen.
export function pausedAt(page, refresh, program) {
  return page.waitForFunction(([r, p]) => {
    const s = window.vgaDemo.hook.state();
    return s.paused && s.refresh === r && s.program === p;
  }, [refresh, program], { timeout: 60000 });
}

// Plays `option` of the program menu from its start, running free, and waits
// until it stops at `refresh` with that frame on screen. The page is paused
// first, so that nothing playing now can reach the pause instead.
export async function playToRefresh(page, option, refresh, program) {
  await page.evaluate(() => window.vgaDemo.hook.setPaused(true));
  await page.waitForFunction(() => window.vgaDemo.hook.state().paused);
  await page.evaluate((r) => { window.vgaDemo.hook.freeRun(true); window.vgaDemo.hook.pauseAt(r); }, refresh);
  await page.selectOption('#program', option);
  await pausedAt(page, refresh, program);
}

// Plays the whole show running free from its first program and returns how
// long it took in the page, in milliseconds.
export function playWholeShow(page) {
  return page.evaluate(async () => {
    const h = window.vgaDemo.hook;
    h.freeRun(true);
    const t0 = performance.now();
    h.select(true, 0);
    while (!(h.state().ended && h.state().endedAt > t0)) await new Promise((res) => setTimeout(res, 2));
    return h.state().endedAt - t0;
  });
}

export async function shownFrame(page) {
  const f = await page.evaluate(() => window.vgaDemo.hook.shownFrame());
  return { refresh: f.refresh, pixels: Buffer.from(f.pixels), dac: Buffer.from(f.dac) };
}

// The native program's frames at these refreshes (and its final display),
// recorded headless: refresh -> { pixels, palette }; 'final' and 'last refresh'
// for the display the program leaves and its last retrace.
export function nativeFrames(program, refreshes, keys) {
  const dir = mkdtempSync(join(tmpdir(), 'vga-web-'));
  try {
    const trace = join(dir, 'trace.jsonl');
    const args = ['--headless', '--record', dir, '--frames', refreshes.join(','), '--trace', trace];
    if (keys) args.push('--keys', keys);
    try {
      execFileSync(join(nativeBin, program), args, { stdio: 'ignore' });
    } catch (e) {
      if (e.status !== 1) throw e;  // a program's normal end is status 1
    }
    const frames = new Map();
    for (const r of refreshes) {
      frames.set(r, readIndexedPng(readFileSync(join(dir, String(r).padStart(6, '0') + '.png'))));
    }
    frames.set('final', readIndexedPng(readFileSync(join(dir, 'final.png'))));
    const lines = readFileSync(trace, 'utf8').trim().split('\n');
    frames.set('last refresh', JSON.parse(lines[lines.length - 1]).refresh);
    return frames;
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

// A 6-bit DAC component as the native PNGs store it.
export const dacTo8 = (v) => Math.floor((v * 255 + 31) / 63);

// /proc/PID/stat's fields after the command's name (which may hold spaces):
// [0] is the state, [1] the parent, [11] and [12] user and system ticks.
export function procStat(pid) {
  const text = readFileSync(`/proc/${pid}/stat`, 'utf8');
  return text.slice(text.lastIndexOf(')') + 2).split(' ');
}

// The pids of this process's descendants now (the browser and its helpers).
export function descendants() {
  const parent = new Map();
  for (const d of readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try { parent.set(Number(d), Number(procStat(d)[1])); } catch { /* gone */ }
  }
  const tree = new Set([process.pid]);
  for (let grew = true; grew;) {
    grew = false;
    for (const [pid, pp] of parent) if (tree.has(pp) && !tree.has(pid)) { tree.add(pid); grew = true; }
  }
  tree.delete(process.pid);
  return tree;
}
