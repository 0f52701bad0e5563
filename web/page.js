'use strict';
// The page's half of the host (web/web_host.cpp is the other): draws the
// frames the emulated PC shows, paces it to the browser's frames, and gives
// it the keyboard and the player's controls.
(function () {
  const WIDTH = 320, HEIGHT = 200;
  const $ = (id) => document.getElementById(id);

  const stage = $('stage');
  const screen = $('screen');
  const message = $('message');
  const status = $('status');
  const playing = $('playing');
  const clock = $('clock');
  const menu = $('program');
  const scalingMenu = $('scaling');
  const paceMenu = $('pace');
  const pauseButton = $('pause');
  const inspectButton = $('inspect');
  const holdButton = $('hold');
  const helpButton = $('help');
  const keysPanel = $('keys');
  const inspector = $('inspector');
  const player = $('player');
  const controls = $('controls');
  const seekSlider = $('seek');
  const backButton = $('back');
  const forwardButton = $('forward');
  const position = $('position');
  const gotoField = $('goto');

  // The picture and the inspector's view, drawn by draw.js once the module
  // has started; `?draw=webgl` or `?draw=2d` asks for one way of drawing.
  const drawing = new URLSearchParams(location.search).get('draw');
  // `?pace=F` (or a/b) starts the page at a pace its menu offers, as --pace
  // starts the window: `?pace=1/4` is slow motion.
  const linkedPace = new URLSearchParams(location.search).get('pace');
  let picture = null, view = null;

  let module = null;
  let names = [];
  const state = {
    program: -1, show: true, paused: false, ended: false,
    refresh: 0, programRefresh: 0, timeMs: 0, presented: 0, firstFrameMs: null,
    pace: 1, picked: null, inspecting: false, inspected: 0, keysSent: 0, scaling: 'sharp', failure: null, waits: 0, starts: 0,
    choice: null,  // the menu's value while the visitor is choosing in it, not yet played
    exportCommand: '',  // the marked section's headless command; empty until both marks are set
    marks: [-1, -1],    // the loop's start and end marks, in the program's refreshes (-1: none)
  };
  let shown = null;  // {pixels, dac, palette, refresh} as last drawn
  let note = '';     // a passing message, as the window's stderr lines
  let noteTimer = 0;
  let waitingForPicture = true;  // the show starts on black: say it runs until something shows

  // ---- the address: what plays, in one place ---------------------------------
  // `#NAME` plays that program alone, `#show` (or nothing) the show from its
  // start, `#show/NAME` the show from that program on. A refresh of the
  // program may follow: `@N` opens paused there, `@N+` plays on from there.
  function parseAddress(hash) {
    let text;
    try {
      text = decodeURIComponent(hash.replace(/^#/, ''));
    } catch {
      return { known: false, show: true, program: 0, refresh: null, playing: false, text: hash };
    }
    const m = /^(show(?:\/([^@]*))?|([^@/]*))(?:@(\d+)(\+)?)?$/.exec(text);
    const refresh = m && m[4] !== undefined ? Number(m[4]) : null;
    const playing = Boolean(m && m[5]);
    if (text === '') return { known: true, show: true, program: 0, refresh, playing, text };
    if (m && m[1].startsWith('show') && m[3] === undefined) {
      if (m[2] === undefined) return { known: true, show: true, program: 0, refresh, playing, text };
      const index = names.indexOf(m[2]);
      return { known: index >= 0, show: true, program: Math.max(0, index), refresh, playing, text };
    }
    const index = m ? names.indexOf(m[3]) : -1;
    return { known: index >= 0, show: index < 0, program: Math.max(0, index), refresh, playing, text };
  }

  // `refresh` (the program's, while paused) joins the address as `@N`.
  function addressOf(show, program, refresh = null) {
    const at = refresh === null ? '' : '@' + refresh;
    if (show) return (program === 0 ? '#show' : '#show/' + encodeURIComponent(names[program])) + at;
    return '#' + encodeURIComponent(names[program]) + at;
  }

  // A choice by the visitor adds to the history (Back returns to what played
  // before); anything else, the show moving on included, replaces its entry.
  let choosing = false;
  let noteOnPlay = '';  // said once what the address asked for plays
  let applied = null;  // the address last acted on

  function writeAddress(show, program, refresh = null) {
    const address = addressOf(show, program, refresh);
    applied = address;
    if (location.hash === address) return;
    const url = location.pathname + location.search + address;
    if (choosing) history.pushState(null, '', url);
    else history.replaceState(null, '', url);
  }

  function fromAddress() {
    if (location.hash === applied) return;
    applied = location.hash;
    const a = parseAddress(location.hash);
    if (!a.known) noteOnPlay = 'nothing here is called “' + a.text + '”; playing the show';
    select(a.show, a.program);
    // At the program's first retrace it goes to the refresh, paused there or playing on.
    if (a.known && a.refresh !== null) module._web_seek(a.refresh, a.playing ? 0 : 1);
  }

  // ---- drawing --------------------------------------------------------------
  // Where the picture goes in the stage, in device pixels: the largest centred
  // 4:3 rectangle (sharp: blown up by whole factors, then smoothly to it), or
  // whole multiples of 320 x 240 where one fits (integer), as in the window.
  // The numbers are the module's (the window's own layout).
  function layout(w, h, scaling) {
    const at = module._web_layout(w, h, scaling === 'integer' ? 1 : 0) / 4;
    const n = module.HEAP32.subarray(at, at + 6);
    return { x: n[0], y: n[1], width: Math.max(1, n[2]), height: Math.max(1, n[3]), kx: n[4], ky: n[5] };
  }

  // The stage's inside in device pixels, and the ratio to CSS pixels.
  function stageSize() {
    const ratio = window.devicePixelRatio || 1;
    const box = stage.getBoundingClientRect();  // not rounded up, as clientHeight may be
    return { ratio, w: Math.floor(box.width * ratio + 0.01), h: Math.floor(box.height * ratio + 0.01) };
  }

  function draw() {
    if (state.inspecting) return;  // the picture is hidden behind the inspector
    if (!placed) {
      // Measured only when the stage or the scaling changed: asking the
      // stage's size lays the page out at once.
      const { ratio, w, h } = stageSize();
      const l = layout(w, h, state.scaling);
      screen.style.left = (l.x / ratio) + 'px';
      screen.style.top = (l.y / ratio) + 'px';
      screen.style.width = (l.width / ratio) + 'px';
      screen.style.height = (l.height / ratio) + 'px';
      // Blown up by whole factors, then smoothly to the rectangle, as the window does.
      picture.size(l.width, l.height, l.kx, l.ky);
      placed = l;
    }
    if (drawnFrame !== shown) {
      picture.frame(shown.pixels, shown.palette);
      drawnFrame = shown;
    }
  }
  let lastView = null;    // where the module's last view is, its words, for the tests
  let placed = null;      // the picture's place in the stage, while the stage keeps its size
  let drawnFrame = null;  // the `shown` the picture holds

  // The inspector's view in place of the picture, between the controls, its
  // text always sharp: a whole number of device pixels a pixel of the view, `k`,
  // the most that keeps to three quarters of a CSS pixel (1 on most screens, 2
  // on a phone's). The large view (1600 x 960) where it fits so, else the
  // compact one (1280 x 720), as the window's; each at the largest whole
  // multiple that fits; and where not even the compact one fits, that at `k`,
  // scrolled.
  const VIEWS = [[1600, 960], [1280, 720]];  // the layouts, large and compact
  const LEGIBLE = 0.75;
  function placeInspector() {
    const { ratio, w, h } = stageSize();
    const k = Math.max(1, Math.floor(ratio * LEGIBLE));
    const fits = ([vw, vh]) => vw * k <= w && vh * k <= h;
    const compact = !fits(VIEWS[0]);
    module._web_set_inspector_layout(compact ? 1 : 0);
    const [vw, vh] = VIEWS[compact ? 1 : 0];
    const scrolls = !fits(VIEWS[1]);
    // Fitted, the module's numbers: whole multiples.
    const at = module._web_view_layout(w, h, vw, vh) / 4;
    const [fx, fy, fw, fh] = module.HEAP32.subarray(at, at + 4);
    const [pw, ph] = scrolls ? [vw * k, vh * k] : [fw, fh];
    const [x, y] = scrolls ? [Math.max(0, (w - pw) >> 1), Math.max(0, (h - ph) >> 1)] : [fx, fy];
    stage.classList.toggle('scrolls', scrolls);
    $('narrow').hidden = !scrolls || scrolledOnce;
    // Below the line on scrolling while it shows, not under it.
    const below = $('narrow').hidden ? 0 : $('narrow').offsetHeight;
    inspector.style.left = (x / ratio) + 'px';
    inspector.style.top = (y / ratio + below) + 'px';
    inspector.style.width = (pw / ratio) + 'px';
    inspector.style.height = (ph / ratio) + 'px';
  }

  // The line on scrolling goes once the visitor has scrolled.
  let scrolledOnce = false;
  stage.addEventListener('scroll', () => {
    if (!stage.classList.contains('scrolls') || (stage.scrollTop === 0 && stage.scrollLeft === 0)) return;
    scrolledOnce = true;
    $('narrow').hidden = true;
  }, { passive: true });

  function setInspecting(on) {
    if (on === state.inspecting) return;
    state.inspecting = on;
    module._web_set_inspecting(on ? 1 : 0);
    inspector.hidden = !on;
    screen.hidden = on;
    player.classList.toggle('inspecting', on);  // the stage goes between the controls
    if (on) {
      placeInspector();
    } else {
      stage.classList.remove('scrolls');
      $('narrow').hidden = true;
      stage.scrollTo(0, 0);
      if (shown) draw();
    }
    updateText();
  }

  function setScaling(scaling) {
    state.scaling = scaling === 'integer' ? 'integer' : 'sharp';
    scalingMenu.value = state.scaling;
    try { localStorage.setItem('vga-demo.scaling', state.scaling); } catch { /* private mode */ }
    placed = null;
    if (shown) draw();
  }

  function clockText(ms) {
    const s = Math.floor(ms / 1000);
    return Math.floor(s / 60) + ':' + String(s % 60).padStart(2, '0') + '.' + Math.floor(ms % 1000 / 100);
  }

  function updateText() {
    const name = names[state.program] || '';
    const paused = state.paused ? ' (paused)' : '';
    document.title = name ? name + paused + ' · VGA demo' : 'VGA demo';
    let text = '';
    if (state.program >= 0) {
      text = state.show ? name + ' · the show, ' + (state.program + 1) + ' of ' + names.length : name;
      if (state.ended) text += state.show ? ' · the show has ended' : ' · ended';
    }
    status.textContent = note;
    if (text) playing.textContent = 'Playing ' + text;
    updateClock();
    if (state.ended) message.textContent = state.show ? 'The show has ended' : name + ' has ended';
    else if (state.paused) message.textContent = 'Paused';
    else if (message.textContent === 'Paused' || message.textContent.endsWith('ended')) message.textContent = '';
    pauseButton.classList.toggle('paused', state.paused);
    pauseButton.setAttribute('aria-label', state.paused ? 'Resume' : 'Pause');
    // An ended program has nothing to pause; the button stays reachable.
    pauseButton.setAttribute('aria-disabled', String(state.ended));
    inspectButton.setAttribute('aria-pressed', String(state.inspecting));
    const value = state.show ? 'show' : String(state.program);
    // Not while the visitor is choosing in it.
    if (state.program >= 0 && menu.value !== value && !settling) menu.value = value;
    // What a key does in this program, for a screen with no keyboard.
    holdButton.hidden = !(name === 'credits' && !state.ended);
    updateChrome();
  }

  let clockShown = '';
  const TEXT_MS = 100;
  let textShownAt = -Infinity;
  // The program's timeline: its refresh on show of its course's length.
  let course = 0;          // refreshes; 0 until measured
  let sliding = false;     // a finger or the mouse holds the slider
  // The program's refresh on show and its course's length, into the state.
  function readPosition() {
    const at = module._web_position() / 4;
    const n = module.HEAP32.subarray(at, at + 2);
    state.programRefresh = n[0];
    if (n[1] > 0) course = n[1];
    return n;
  }
  function updateTimeline() {
    if (!module || state.program < 0) return;
    const n = readPosition();
    const max = Math.max(course, n[0]);
    if (Number(seekSlider.max) !== max) seekSlider.max = String(max);
    if (!sliding && Number(seekSlider.value) !== n[0]) seekSlider.value = String(n[0]);
    const seconds = (n[0] / 70.086).toFixed(2);
    const text = 'refresh ' + n[0] + (course ? ' of ' + course : '') + ' · ' + seconds + ' s';
    if (position.textContent !== text) {
      position.textContent = text;
      seekSlider.setAttribute('aria-valuetext', text);
    }
    updateMarks(max);
    updateExport();
    // An ended program can be sought and stepped back: it plays again for it.
    backButton.disabled = (!state.paused && !state.ended) || n[0] <= 1;
    forwardButton.disabled = !state.paused || state.ended;
    // Stepped or sought while paused: the address follows.
    if (state.paused && addressRefresh !== n[0]) {
      addressRefresh = n[0];
      writeAddress(state.show, state.program, n[0]);
    }
  }
  let addressRefresh = null;  // the refresh the address holds (paused), or null

  // The loop's marks, set at the refresh on show as the window's F5 and F6
  // set them, and drawn on the slider as the section between them.
  const markStartButton = $('mark-start');
  const markEndButton = $('mark-end');
  const clearMarksButton = $('clear-marks');
  function mark(which) {
    const at = state.programRefresh;
    if (which === 'start') module._web_mark_start();
    else if (which === 'end') module._web_mark_end();
    else module._web_clear_marks();
    say(which === 'start' ? 'Loop from refresh ' + at : which === 'end' ? 'Loop to refresh ' + at : 'No loop');
  }
  markStartButton.addEventListener('click', () => mark('start'));
  markEndButton.addEventListener('click', () => mark('end'));
  clearMarksButton.addEventListener('click', () => mark('clear'));
  function updateMarks(max) {
    const at = module._web_marks() / 4;
    const [start, end] = module.HEAP32.subarray(at, at + 2);
    if (start === state.marks[0] && end === state.marks[1] && Number(seekSlider.dataset.max) === max) return;
    state.marks = [start, end];
    seekSlider.dataset.max = String(max);
    // Percentages of the track: a mark alone is a thin line, both the band between them.
    const place = (r) => (max > 0 ? Math.min(100, 100 * r / max) : 0).toFixed(3) + '%';
    const from = start >= 0 ? start : end;
    const to = end >= 0 && start >= 0 ? end : from;
    const [lo, hi] = from <= to ? [from, to] : [to, from];
    seekSlider.style.setProperty('--mark-from', from >= 0 ? place(lo) : '-1%');
    seekSlider.style.setProperty('--mark-to', from >= 0 ? place(hi) : '-1%');
    seekSlider.classList.toggle('marked', from >= 0);
    const text = start >= 0 || end >= 0
      ? 'loop ' + (start >= 0 ? 'from ' + start : '') + (start >= 0 && end >= 0 ? ' ' : '') + (end >= 0 ? 'to ' + end : '')
      : '';
    clearMarksButton.title = text ? 'Clear the loop: ' + text + ' (F4)' : 'Clear the loop\'s marks (F4)';
  }

  // The marked section's headless command, to copy: the page writes no
  // files, so it offers what the window's export (F7) runs.
  const exportLine = $('export');
  const exportCommand = $('export-command');
  function updateExport() {
    const command = module.UTF8ToString(module._web_section_command());
    state.exportCommand = command;
    if (exportCommand.textContent !== command) exportCommand.textContent = command;
    if (exportLine.hidden !== (command === '')) exportLine.hidden = command === '';
  }
  $('copy-export').addEventListener('click', async () => {
    const command = exportCommand.textContent;
    try {
      await navigator.clipboard.writeText(command);
      say('Copied: ' + command);
    } catch {
      // No clipboard for the page: the command selected, for the visitor's own copy.
      getSelection().selectAllChildren(exportCommand);
      say('Copy the selected command (the browser keeps its clipboard from the page)');
    }
  });

  function updateClock() {
    updateTimeline();
    if (state.program < 0) return;
    // Beside the program's name its own refresh; the show's count, in a show, is labelled so.
    const text = '· ' + clockText(state.timeMs) + ' · refresh ' + state.programRefresh +
      (state.show ? ' · the show’s refresh ' + state.refresh : '');
    if (text !== clockShown) {
      clockShown = text;
      clock.textContent = text;
    }
  }

  function say(text) {
    note = text;
    clearTimeout(noteTimer);
    noteTimer = setTimeout(() => { note = ''; updateText(); }, 4000);
    updateText();
  }

  // ---- what the C++ host calls (Module.page) --------------------------------
  const page = {
    // The frame on screen now, its 6-bit DAC and its colours in 8 bits;
    // `changed` when its picture differs from the last one.
    present(heap, pixelsPtr, dacPtr, palettePtr, refresh, timeMs, changed) {
      state.refresh = refresh;
      state.timeMs = timeMs;
      // While playing, the clock and the timeline move ten times a second: a
      // text changed at every refresh is laid out, painted and composited
      // again each time, which cost the page more than its picture.
      const now = performance.now();
      if (state.paused || now - textShownAt >= TEXT_MS) {
        textShownAt = now;
        updateClock();
      } else if (state.program >= 0) {
        readPosition();
      }
      if (shown && !changed) {
        shown.refresh = refresh;
        return;
      }
      const pixels = heap.slice(pixelsPtr, pixelsPtr + WIDTH * HEIGHT);
      const dac = heap.slice(dacPtr, dacPtr + 768);
      const palette = heap.slice(palettePtr, palettePtr + 768);
      shown = { pixels, dac, palette, refresh };
      state.presented++;
      if (state.firstFrameMs === null) state.firstFrameMs = performance.now();
      const lit = (p) => palette[3 * p] | palette[3 * p + 1] | palette[3 * p + 2];
      if (waitingForPicture && (timeMs > 4000 || pixels.some(lit))) {
        waitingForPicture = false;
        if (message.textContent.startsWith('Starting')) message.textContent = '';
      }
      draw();
    },
    // The inspector's view of the latest refresh: width x height words,
    // 0x00RRGGBB, of which the rectangles in `rects` (x, y, width, height
    // each) changed since the last.
    inspect(words, width, height, rects) {
      if (!state.inspecting) return;
      const resized = inspector.width !== width || inspector.height !== height;
      // Where the words are: the memory may grow, and the array go, before they are read again.
      lastView = [words.byteOffset, words.length];
      view.view(words, width, height, rects);
      if (resized) placeInspector();
      state.inspected++;
    },
    nowPlaying(program, show) {
      state.starts++;
      state.program = program;
      state.show = show;
      state.ended = false;
      note = '';
      course = 0;
      // Once this call from the module has returned.
      setTimeout(updateTimeline, 0);
      writeAddress(show, program);
      choosing = false;
      updateText();
      if (noteOnPlay) say(noteOnPlay);
      noteOnPlay = '';
    },
    // The pace the player plays at now (slow motion below 1).
    paced(pace) {
      state.pace = pace;
      if (Number(paceMenu.value) !== pace) paceMenu.value = String(pace);
    },
    paused(paused) {
      state.paused = paused;
      updateText();
      // Paused, the address holds the refresh on show: a link to this moment.
      addressRefresh = paused ? state.programRefresh : null;
      if (state.program >= 0) writeAddress(state.show, state.program, addressRefresh);
    },
    ended(show, status) {
      state.ended = true;
      state.endedAt = performance.now();
      updateText();
    },
    // The C++ side waits here: for the next browser frame, or (`soon`) only
    // until the browser has had its turn.
    wait(soon) {
      state.waits++;
      return new Promise((resolve) => {
        if (soon) {
          const channel = new MessageChannel();
          channel.port1.onmessage = () => resolve();
          channel.port2.postMessage(0);
        } else {
          requestAnimationFrame(() => resolve());
        }
      });
    },
  };

  // ---- the player's controls ---------------------------------------------------
  function select(show, program) { module._web_select(show ? 1 : 0, program); }
  function choose(show, program) {
    choosing = true;
    select(show, program);
  }
  function stepProgram(direction) {
    choosing = true;
    module._web_step(direction);
  }
  function setPaused(paused) {
    if (paused && state.ended) return;  // nothing left to pause
    module._web_set_paused(paused ? 1 : 0);
  }
  // The window's full stop: pauses, and while paused steps one refresh.
  function stepRefresh() {
    if (state.ended) return;
    if (state.paused) module._web_step_refresh();
    else setPaused(true);
  }
  // To the program's refresh `r`, paused there when paused now: a replay of
  // the program from its start, with the keys given before `r`.
  // An ended program is played again for it.
  function seek(r) {
    module._web_seek(Math.max(0, r), state.paused ? 1 : 0);
  }
  // The comma: pauses, and while paused (or at the end) steps one refresh back.
  function stepBack() {
    if (state.ended && state.programRefresh > 1) module._web_seek(state.programRefresh - 1, 1);
    else if (!state.paused) setPaused(true);
    else if (state.programRefresh > 1) seek(state.programRefresh - 1);
  }
  // A pace of the link's, as F or a/b: one the menu offers, or null.
  function paceOf(text) {
    const m = /^(\d+(?:\.\d+)?)(?:\/(\d+))?$/.exec(text);
    const pace = m ? Number(m[1]) / (m[2] === undefined ? 1 : Number(m[2])) : NaN;
    return [...paceMenu.options].some((o) => Number(o.value) === pace) ? pace : null;
  }
  // Half or twice the pace, from 1/8 to 8 as the menu offers.
  function setPace(pace) {
    module._web_set_pace(Math.min(8, Math.max(0.125, pace)));
  }
  function setHelp(open) {
    keysPanel.hidden = !open;
    helpButton.setAttribute('aria-expanded', String(open));
    relayout();
    showChrome();
  }

  function download(blob, name) {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  }

  async function screenshot() {
    if (!shown) return;
    const png = await window.indexedPng(WIDTH, HEIGHT, shown.pixels, shown.palette);
    // Named by the refresh counted in the program, as the window's F12 names it.
    const base = (names[state.program] || 'vga-demo') + '-' + String(state.programRefresh).padStart(6, '0');
    download(new Blob([png], { type: 'image/png' }), base + '.png');
    if (state.inspecting) {
      // The inspector's view as it is on screen, beside the frame (as the window's F12).
      view.redraw();  // a WebGL canvas keeps no copy of what it has shown
      const drawn = await new Promise((ok) => inspector.toBlob(ok, 'image/png'));
      if (drawn) download(drawn, base + '-inspector.png');
      say('saved ' + base + '.png and ' + base + '-inspector.png');
    } else {
      say('saved ' + base + '.png');
    }
  }

  function toggleFullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen();
    } else if (player.requestFullscreen) {
      player.requestFullscreen().then(() => {
        // Esc belongs to the programs; holding it still leaves full screen.
        if (navigator.keyboard && navigator.keyboard.lock) navigator.keyboard.lock(['Escape']).catch(() => {});
        stage.focus();
      }, () => say('full screen is not allowed here'));
    } else {
      say('this browser has no full screen for pages');
    }
  }

  // The controls lie over the picture, as a video player's: shown while
  // nothing plays (loading, paused, ended, failed), while the list of keys is
  // open, while a control has the focus or the mouse rests on them, and for
  // a while after the mouse moves or a finger touches; faded otherwise.
  const CHROME_MS = 3000;
  const bar = $('bar');
  const about = $('about');
  let chromeUntil = 0;
  let chromeTimer = 0;
  let mouseOnChrome = false;
  function showChrome() {
    chromeUntil = performance.now() + CHROME_MS;
    updateChrome();
  }
  function updateChrome() {
    const left = chromeUntil - performance.now();
    const kept = !module || state.inspecting || state.paused || state.ended || state.failure !== null || !keysPanel.hidden ||
                 mouseOnChrome || bar.contains(document.activeElement);
    player.classList.toggle('idle', !kept && left <= 0);
    clearTimeout(chromeTimer);
    if (!kept && left > 0) chromeTimer = setTimeout(updateChrome, left + 10);
  }
  // Their heights, for what must stay clear of them (the message, the keys).
  const heights = new ResizeObserver(() => {
    player.style.setProperty('--about-height', about.offsetHeight + 'px');
    player.style.setProperty('--bar-height', bar.offsetHeight + 'px');
    if (state.inspecting) placeInspector();
  });
  for (const part of [about, bar]) heights.observe(part);

  // KeyboardEvent.code to the set-1 make code, from the module's key table
  // (the one --keys and the window use); filled in at start.
  const SCAN_CODES = {};

  // Keys that stay the browser's even on the picture: function keys (F1 and
  // F2 are the page's), and Tab, which moves through the page.
  const BROWSER_KEYS = /^(F\d+|Tab)$/;
  const MODIFIERS = new Set(['ShiftLeft', 'ShiftRight', 'ControlLeft', 'ControlRight', 'AltLeft', 'AltRight']);
  const held = new Map();  // KeyboardEvent.code -> the make code the PC was given

  function sendKey(code) {
    module._web_key(code);
    state.keysSent++;
  }
  // Keys held on the picture are let go when it loses focus, so none stays
  // down in the PC while its release goes elsewhere.
  function releaseHeldKeys() {
    for (const code of held.values()) sendKey(code | 0x80);
    held.clear();
  }

  // The inspector's pixel history: a click or a tap on the picture or on a
  // byte of video memory in the view chooses it (explained at the refresh on
  // show, drawn in the view), the arrows move it while paused, Esc or a click
  // elsewhere clears it.
  function takeChoice(address) {
    const at = address / 4;
    const [chosen, pixel, x, y, refresh, index, writes, plane, offset] = module.HEAP32.subarray(at, at + 9);
    state.picked = chosen ? { pixel: pixel === 1, x, y, refresh, index, writes, plane, offset } : null;
  }
  inspector.addEventListener('click', (e) => {
    if (!module) return;
    const box = inspector.getBoundingClientRect();
    const x = Math.floor((e.clientX - box.left) * inspector.width / box.width);
    const y = Math.floor((e.clientY - box.top) * inspector.height / box.height);
    takeChoice(module._web_choose(x, y));
  });
  const CURSOR_STEPS = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };
  function moveChoice(code) {
    takeChoice(module._web_move_choice(...CURSOR_STEPS[code]));
  }

  // The page's own keys, as in the window; true when `e` was one.
  function pageKey(e) {
    // A menu's and the slider's own keys: arrows, Page Up and Down, Home, End, letters.
    const inMenu = e.target instanceof HTMLSelectElement || e.target === seekSlider || e.target === gotoField;
    let action = null;
    if (e.altKey && (e.code === 'Enter' || e.code === 'NumpadEnter')) action = toggleFullscreen;
    else if (e.ctrlKey || e.metaKey || e.altKey) return false;
    else if (e.code === 'Pause') action = () => setPaused(!state.paused);
    else if (e.code === 'F1') action = () => setHelp(keysPanel.hidden);
    else if (e.code === 'F2') action = () => setInspecting(!state.inspecting);
    else if (e.code === 'F4') action = () => mark('clear');
    else if (e.code === 'F5') action = () => mark('start');
    else if (e.code === 'F6') action = () => mark('end');
    else if (inMenu) return false;  // a menu's own keys: arrows, Page Up and Down, letters
    else if (state.inspecting && state.paused && state.picked && CURSOR_STEPS[e.code]) action = () => moveChoice(e.code);
    else if (state.inspecting && state.picked && e.code === 'Escape') action = () => takeChoice(module._web_clear_choice());
    else if (e.code === 'Period' || e.code === 'NumpadDecimal' && e.key === '.') action = stepRefresh;
    else if (e.code === 'Comma') action = stepBack;
    else if (e.code === 'BracketLeft') action = () => setPace(state.pace / 2);
    else if (e.code === 'BracketRight') action = () => setPace(state.pace * 2);
    else if (e.code === 'Home' && e.target === stage) action = () => seek(0);
    else if (state.show && e.code === 'PageDown') action = () => stepProgram(1);
    else if (state.show && e.code === 'PageUp') action = () => stepProgram(-1);
    if (!action) return false;
    e.preventDefault();
    // The full stop repeats while held, as the window's does.
    if (!e.repeat || action === stepRefresh || action === stepBack || CURSOR_STEPS[e.code]) action();
    return true;
  }

  document.addEventListener('keydown', (e) => {
    if (!module) return;
    const onPicture = e.target === stage;
    if (onPicture && MODIFIERS.has(e.code)) {
      // The PC sees its shift keys; what they combine with stays the browser's.
      if (!e.repeat && !held.has(e.code)) {
        held.set(e.code, SCAN_CODES[e.code] ?? (e.code === 'ShiftRight' ? 0x36 : 0x2a));
        sendKey(held.get(e.code));
      }
      return;
    }
    // Esc closes the list of keys first, wherever the focus is, as a dialog's does.
    if (e.code === 'Escape' && !keysPanel.hidden && !e.repeat) {
      e.preventDefault();
      setHelp(false);
      return;
    }
    if (pageKey(e)) return;
    if (!onPicture) {
      // Esc on a control goes back to the picture.
      if (e.code === 'Escape' && e.target !== holdButton && !e.defaultPrevented) {
        e.preventDefault();
        stage.focus();
      }
      return;
    }
    if (e.ctrlKey || e.metaKey || e.altKey || BROWSER_KEYS.test(e.code)) return;
    const code = SCAN_CODES[e.code];
    if (code === undefined) return;
    e.preventDefault();  // no scrolling, no find-as-you-type
    // Each press once; a key already held when the picture took the focus
    // (Esc that just left the menu, say) is pressed at its first repeat.
    if (!held.has(e.code)) {
      held.set(e.code, code);
      sendKey(code);
    }
  });
  document.addEventListener('keyup', (e) => {
    if (!module) return;
    const code = held.get(e.code);
    if (code === undefined) return;
    held.delete(e.code);
    if (e.target === stage) e.preventDefault();
    sendKey(code | 0x80);
  });
  stage.addEventListener('blur', () => { if (module) releaseHeldKeys(); });
  window.addEventListener('blur', () => { if (module) releaseHeldKeys(); });

  // The on-screen key: Esc held while it is pressed, by touch, mouse or keyboard.
  let holding = false;
  function hold(on) {
    if (!module || on === holding) return;
    holding = on;
    holdButton.classList.toggle('held', on);
    sendKey(on ? 0x01 : 0x81);
  }
  holdButton.addEventListener('pointerdown', (e) => {
    e.preventDefault();  // keeps the picture's focus
    holdButton.setPointerCapture(e.pointerId);
    hold(true);
  });
  for (const type of ['pointerup', 'pointercancel', 'lostpointercapture']) {
    holdButton.addEventListener(type, () => hold(false));
  }
  holdButton.addEventListener('contextmenu', (e) => e.preventDefault());  // a long press is the point
  holdButton.addEventListener('keydown', (e) => {
    if (e.code !== 'Space' && e.code !== 'Enter') return;
    e.preventDefault();
    e.stopPropagation();
    if (!e.repeat) hold(true);
  });
  holdButton.addEventListener('keyup', (e) => {
    if (e.code === 'Space' || e.code === 'Enter') hold(false);
  });
  holdButton.addEventListener('blur', () => hold(false));

  // A click by mouse or touch gives the keys back to the picture; by keyboard
  // the focus stays where the visitor put it.
  let pointed = false;
  document.addEventListener('pointerdown', () => { pointed = true; }, true);
  document.addEventListener('keydown', () => { pointed = false; }, true);
  function afterUse() {
    if (pointed) stage.focus();
  }

  function control(id, action) {
    const button = $(id);
    button.addEventListener('click', () => {
      if (!module) return;
      action();
      afterUse();
    });
  }
  control('previous', () => stepProgram(-1));
  control('next', () => stepProgram(1));
  control('pause', () => setPaused(!state.paused));
  control('inspect', () => setInspecting(!state.inspecting));
  control('screenshot', () => { screenshot(); });
  control('fullscreen', toggleFullscreen);
  helpButton.addEventListener('click', () => setHelp(keysPanel.hidden));
  // The menu: picked from its list, what is picked plays at once. Moved
  // through while closed (its arrows, Home, End, a letter), it plays what the
  // visitor settles on: at Enter, on leaving the menu, or after a pause in the
  // choosing; one start and one history entry, not one at every step.
  const SETTLE_MS = 800;
  let menuKeyed = false;  // the menu's last change came from a key on it, closed
  let settling = 0;       // the timer of a choice not yet played
  function playMenuChoice() {
    clearTimeout(settling);
    settling = 0;
    state.choice = null;
    if (menu.value === 'show') choose(true, 0);
    else choose(false, Number(menu.value));
  }
  menu.addEventListener('keydown', (e) => {
    if (settling && (e.code === 'Enter' || e.code === 'NumpadEnter')) {
      e.preventDefault();  // plays it, rather than opening the list
      playMenuChoice();
      return;
    }
    menuKeyed = !['Enter', 'NumpadEnter', 'Space', 'Tab', 'Escape'].includes(e.code) && !e.altKey;
  });
  menu.addEventListener('pointerdown', () => { menuKeyed = false; });
  menu.addEventListener('blur', () => { if (settling) playMenuChoice(); });
  menu.addEventListener('change', () => {
    if (!module) return;
    if (!menuKeyed) {
      playMenuChoice();
      afterUse();
      return;
    }
    clearTimeout(settling);
    settling = setTimeout(playMenuChoice, SETTLE_MS);
    state.choice = menu.value;
  });
  paceMenu.addEventListener('change', () => {
    if (!module) return;
    setPace(Number(paceMenu.value));
    afterUse();
  });
  scalingMenu.addEventListener('change', () => {
    setScaling(scalingMenu.value);
    afterUse();
  });
  // Left while it plays (a reload, a link followed), the page keeps its place
  // for this tab: a reload, or Back to it, plays on from the refresh it was
  // at, not from the program's start. (Paused, the address holds the refresh;
  // the browser takes the address for a reload before the page hears of it.)
  const PLACE = 'vga-demo.place';
  window.addEventListener('pagehide', () => {
    try {
      if (!module || state.program < 0 || state.paused || state.ended) sessionStorage.removeItem(PLACE);
      else sessionStorage.setItem(PLACE, JSON.stringify({ address: location.hash, refresh: state.programRefresh }));
    } catch { /* no storage: it starts afresh */ }
  });
  // The refresh to play on from, kept for this address by a reload or a return.
  function keptPlace() {
    try {
      const kept = JSON.parse(sessionStorage.getItem(PLACE));
      sessionStorage.removeItem(PLACE);
      const how = performance.getEntriesByType('navigation')[0]?.type;
      if (kept && (how === 'reload' || how === 'back_forward') && kept.address === location.hash &&
          Number.isInteger(kept.refresh) && kept.refresh > 0) return kept.refresh;
    } catch { /* none kept */ }
    return null;
  }
  window.addEventListener('hashchange', () => { if (module) fromAddress(); });
  window.addEventListener('popstate', () => { if (module) fromAddress(); });
  function relayout() {
    placed = null;
    if (state.inspecting) placeInspector();
    else if (shown) draw();
  }
  window.addEventListener('resize', relayout);
  // The stage changes size with the page's layout too (the list of keys, full screen).
  new ResizeObserver(() => { if (module) relayout(); }).observe(stage);
  // The timeline: dragged, tapped or moved by its keys, it seeks as it goes.
  seekSlider.addEventListener('input', () => seek(Number(seekSlider.value)));
  seekSlider.addEventListener('pointerdown', () => { sliding = true; });
  // A refresh by number: Enter goes there (paused there when paused), and the address follows.
  gotoField.addEventListener('keydown', (e) => {
    if (e.code !== 'Enter' && e.code !== 'NumpadEnter') return;
    e.preventDefault();
    const r = Number(gotoField.value);
    if (gotoField.value !== '' && Number.isInteger(r) && r >= 0) seek(r);
  });
  window.addEventListener('pointerup', () => { sliding = false; });
  window.addEventListener('pointercancel', () => { sliding = false; });
  backButton.addEventListener('click', stepBack);
  forwardButton.addEventListener('click', () => { if (state.paused) module._web_step_refresh(); });
  document.addEventListener('fullscreenchange', relayout);
  player.addEventListener('pointermove', (e) => { if (e.pointerType === 'mouse') showChrome(); });
  // The press that brings faded controls back is not one on a control that
  // lay under the finger: they take presses once it is over.
  let arming = 0;
  function disarm() {
    clearTimeout(arming);
    player.classList.remove('arming');
  }
  player.addEventListener('pointerdown', (e) => {
    if (e.target === holdButton) return;
    if (player.classList.contains('idle')) {
      player.classList.add('arming');
      clearTimeout(arming);
      arming = setTimeout(disarm, 1000);
    }
    showChrome();
  });
  document.addEventListener('click', () => setTimeout(disarm, 0), true);
  for (const part of [bar, about]) {
    part.addEventListener('pointerenter', (e) => { mouseOnChrome = e.pointerType === 'mouse'; updateChrome(); });
    part.addEventListener('pointerleave', () => { mouseOnChrome = false; showChrome(); });
  }
  bar.addEventListener('focusin', updateChrome);
  bar.addEventListener('focusout', showChrome);

  // ---- start ---------------------------------------------------------------
  // For tests and measurements: the state, the frame on screen, and the
  // controls a person has, plus free running and a pause at a chosen refresh.
  const hook = {
    state: () => Object.assign({ programs: names.slice() }, state),
    shownFrame: () => shown && { refresh: shown.refresh, pixels: Array.from(shown.pixels), dac: Array.from(shown.dac) },
    select: (show, program) => select(show, program),
    step: (direction) => module._web_step(direction),
    setPaused: (paused) => setPaused(paused),
    pauseAt: (refresh) => module._web_pause_at(refresh),
    seek: (refresh, paused) => module._web_seek(refresh, paused ? 1 : 0),
    mark: (which) => mark(which),
    freeRun: (on) => module._web_set_free_run(on ? 1 : 0),
    screenshot: () => screenshot(),
    // The picture as drawn on screen, RGBA rows from the top, with its size,
    // factors and kind of drawing; or drawn afresh on a canvas of `kind`.
    picture: (kind) => {
      const { width, height } = screen;
      const l = placed;
      let drawn = picture;
      if (kind) {
        drawn = window.vgaPicture(document.createElement('canvas'), module, kind);
        drawn.size(width, height, l.kx, l.ky);
        drawn.frame(shown.pixels, shown.palette);
      }
      return { width, height, kx: l.kx, ky: l.ky, kind: drawn.kind, rgba: Array.from(drawn.read()) };
    },
    setInspecting: (on) => setInspecting(on),
    parseAddress: (hash) => parseAddress(hash),
    // The inspector canvas as drawn: its size, how many colours it holds and a
    // digest of its pixels (the whole picture would be megabytes to hand over).
    // `whole`: the digest of the module's last view in full, as the canvas
    // should hold it after taking only the rectangles that changed.
    inspectorSummary: () => {
      const { width, height } = inspector;
      const data = new Uint32Array(view.read().buffer);
      const colours = new Set();
      let digest = 0, whole = 0;
      const words = lastView && new Uint32Array(module.HEAPU8.buffer, ...lastView);
      for (let i = 0; i < data.length; i++) {
        colours.add(data[i]);
        digest = (Math.imul(digest, 31) + data[i]) | 0;
        const p = words && words.length === data.length ? words[i] : 0;
        whole = (Math.imul(whole, 31) + (0xff000000 | (p & 255) << 16 | (p & 0xff00) | (p >>> 16 & 255))) | 0;
      }
      const box = inspector.getBoundingClientRect();
      return { width, height, colours: colours.size, digest, whole, visible: !inspector.hidden && box.width > 0,
               screenVisible: !screen.hidden };
    },
  };

  // What went wrong, said plainly on the stage: the page stays as it is.
  function failure(text) {
    state.failure = text;
    message.textContent = text;
    message.classList.add('failure');
    playing.textContent = 'The show cannot play here.';
    if (!module) menu.options[0].text = 'Nothing to play';  // not "Loading…" for ever
    updateChrome();
    return new Error(text);
  }

  const MODULE = 'vga-demo.wasm';
  // The module fetched and compiled here rather than by the loader, to tell a
  // missing file from a damaged one (and to accept any type a host sends).
  async function instantiate(imports) {
    let response;
    try {
      response = await fetch(MODULE, { cache: 'no-cache' });
    } catch {
      throw failure('The show’s program (' + MODULE + ') could not be downloaded: the connection failed. Check it and reload the page.');
    }
    if (response.status === 404 || response.status === 410) {
      throw failure('The show’s program (' + MODULE + ') is missing from this site (the server says ' + response.status +
                    '). Reloading may help; if not, the site is incomplete.');
    }
    if (response.status >= 500) {
      throw failure('The site’s server failed to send the show’s program (' + MODULE + '): it answered ' + response.status +
                    ', an error of its own. Reloading in a while may help.');
    }
    if (!response.ok) {
      throw failure('The site’s server refused to send the show’s program (' + MODULE + '): it answered ' + response.status +
                    '. Reloading may help; if not, the site does not allow it.');
    }
    try {
      // Compiled as it arrives where the host sends its type: the browser
      // then keeps the optimised code for the next load, whose first show
      // runs on it from the start.
      const type = (response.headers.get('Content-Type') || '').split(';')[0].trim();
      if (type === 'application/wasm' && WebAssembly.instantiateStreaming) {
        return await WebAssembly.instantiateStreaming(response, imports);
      }
      return await WebAssembly.instantiate(await response.arrayBuffer(), imports);
    } catch (e) {
      if (e instanceof WebAssembly.CompileError || e instanceof WebAssembly.LinkError) {
        throw failure('The show’s program (' + MODULE + ') arrived damaged and cannot run. Reloading may help; if not, the site’s copy is broken.');
      }
      throw e;
    }
  }

  function start() {
    if (location.protocol === 'file:') {
      return Promise.reject(failure('This page was opened as a file, and browsers do not let a page load its program from disk. ' +
        'Serve this folder with a web server, for instance by running “python3 -m http.server” in it, and open the address it gives (http://localhost:8000/).'));
    }
    if (typeof WebAssembly !== 'object' || typeof MessageChannel !== 'function' || !window.requestAnimationFrame) {
      return Promise.reject(failure('This browser is too old to play the show: it needs WebAssembly, which every current browser has.'));
    }
    for (const [script, made] of [['png.js', window.indexedPng], ['draw.js', window.vgaPicture]]) {
      if (typeof made !== 'function') {
        return Promise.reject(failure('The page’s own script (' + script + ') did not load: the connection failed, or the site is incomplete. Reload the page to try again.'));
      }
    }
    if (typeof createVgaDemo !== 'function') {
      return Promise.reject(failure('The show’s program (vga-demo.js) did not load: the connection failed, or the site is incomplete. Reload the page to try again.'));
    }
    return new Promise((resolve, reject) => {
      createVgaDemo({
        page,
        instantiateWasm(imports, receive) {
          instantiate(imports).then((r) => receive(r.instance, r.module), reject);
          return {};
        },
        onAbort() { reject(failure('The show stopped with an error. Reloading the page starts it again.')); },
        printErr: (text) => console.warn(text),
      }).then(resolve, reject);
    });
  }

  try {
    const saved = localStorage.getItem('vga-demo.scaling');
    if (saved) setScaling(saved);
  } catch { /* private mode: the default */ }

  window.vgaDemo = {
    hook,
    ready: start().then((m) => {
      module = m;
      picture = window.vgaPicture(screen, m, drawing);
      view = window.vgaPicture(inspector, m, drawing);
      const count = m._web_program_count();
      for (let i = 0; i < count; i++) names.push(m.UTF8ToString(m._web_program_name(i)));
      for (let i = 0; i < m._web_key_count(); i++) SCAN_CODES[m.UTF8ToString(m._web_key_code(i))] = m._web_key_make_code(i);
      menu.textContent = '';
      menu.add(new Option('The show (all ' + count + ')', 'show'));
      names.forEach((name, i) => menu.add(new Option(name, String(i))));
      for (const c of controls.querySelectorAll('[disabled]')) c.disabled = false;
      seekSlider.disabled = gotoField.disabled = false;  // usable always, for an ended program too
      markStartButton.disabled = markEndButton.disabled = clearMarksButton.disabled = false;
      message.textContent = 'Starting…';
      fromAddress();
      if (linkedPace !== null) {
        const pace = paceOf(linkedPace);
        if (pace !== null) setPace(pace);
        else noteOnPlay = [noteOnPlay, 'no pace “' + linkedPace + '” here (1/8, 1/4, 1/2, 1, 2, 4 or 8); playing at 1×'].filter(Boolean).join('; ');
      }
      const place = keptPlace();
      if (place !== null) module._web_seek(place, 0);
      stage.focus();
      showChrome();
      return hook;
    }, (error) => {
      if (!state.failure) failure('The show could not start. Reloading the page may help.');
      console.error(error);
      throw error;
    }),
  };
})();
