'use strict';
// The page's half of the host (web/web_host.cpp is the other): draws the
// frames the emulated PC shows, paces it to the browser's frames, and gives
// it the keyboard and the player's controls.
(function () {
  const WIDTH = 320, HEIGHT = 200;

  const stage = document.getElementById('stage');
  const screen = document.getElementById('screen');
  const message = document.getElementById('message');
  const status = document.getElementById('status');
  const menu = document.getElementById('program');
  const pauseButton = document.getElementById('pause');
  const inspectButton = document.getElementById('inspect');
  const inspector = document.getElementById('inspector');
  const inspectorContext = inspector.getContext('2d');
  const player = document.getElementById('player');

  // The frame as it came from the PC, in 320 x 200; the picture is scaled from here.
  const source = document.createElement('canvas');
  source.width = WIDTH;
  source.height = HEIGHT;
  const sourceContext = source.getContext('2d');
  const image = sourceContext.createImageData(WIDTH, HEIGHT);
  const rgba = new Uint32Array(image.data.buffer);
  // Whole pixels first, so every row keeps its height; then the smooth fit.
  const intermediate = document.createElement('canvas');
  const intermediateContext = intermediate.getContext('2d');
  const screenContext = screen.getContext('2d');

  let module = null;
  let names = [];
  const state = {
    program: -1, show: true, paused: false, ended: false,
    refresh: 0, timeMs: 0, presented: 0, firstFrameMs: null,
    inspecting: false, inspected: 0,
  };
  let shown = null;  // {pixels, dac, refresh} as last drawn
  let note = '';     // a passing message, as the window's stderr lines
  let noteTimer = 0;

  // A 6-bit DAC component as 8 bits, as the native recorders convert it.
  function dacTo8(v) { return Math.floor((v * 255 + 31) / 63); }

  // Where the picture goes in the stage, in device pixels: whole multiples of
  // 320 x 240 where one fits, else the largest centred 4:3 rectangle.
  function layout(w, h) {
    const k = Math.floor(Math.min(w / 320, h / 240));
    let pw, ph;
    if (k >= 1) {
      pw = 320 * k; ph = 240 * k;
    } else if (w * 3 <= h * 4) {
      pw = w; ph = Math.round(w * 3 / 4);
    } else {
      ph = h; pw = Math.round(h * 4 / 3);
    }
    pw = Math.max(1, pw); ph = Math.max(1, ph);
    return { x: Math.floor((w - pw) / 2), y: Math.floor((h - ph) / 2), width: pw, height: ph,
             kx: Math.ceil(pw / WIDTH), ky: Math.ceil(ph / HEIGHT) };
  }

  function draw() {
    if (state.inspecting) return;  // the picture is hidden behind the inspector
    const ratio = window.devicePixelRatio || 1;
    const w = Math.round(stage.clientWidth * ratio), h = Math.round(stage.clientHeight * ratio);
    const l = layout(w, h);
    if (screen.width !== l.width || screen.height !== l.height) {
      screen.width = l.width;
      screen.height = l.height;
    }
    screen.style.left = (l.x / ratio) + 'px';
    screen.style.top = (l.y / ratio) + 'px';
    screen.style.width = (l.width / ratio) + 'px';
    screen.style.height = (l.height / ratio) + 'px';
    if (intermediate.width !== WIDTH * l.kx || intermediate.height !== HEIGHT * l.ky) {
      intermediate.width = WIDTH * l.kx;
      intermediate.height = HEIGHT * l.ky;
    }
    intermediateContext.imageSmoothingEnabled = false;
    intermediateContext.drawImage(source, 0, 0, intermediate.width, intermediate.height);
    screenContext.imageSmoothingEnabled = true;
    screenContext.imageSmoothingQuality = 'low';  // bilinear, as the window's
    screenContext.drawImage(intermediate, 0, 0, l.width, l.height);
  }

  // The inspector's view in place of the picture: its own pixels, centred, at a
  // whole multiple where one fits (kept sharp), else smoothly down to the stage.
  function placeInspector() {
    const ratio = window.devicePixelRatio || 1;
    const w = Math.round(stage.clientWidth * ratio), h = Math.round(stage.clientHeight * ratio);
    const fit = Math.min(w / inspector.width, h / inspector.height);
    const k = fit >= 1 ? Math.floor(fit) : fit;
    const pw = Math.max(1, Math.round(inspector.width * k)), ph = Math.max(1, Math.round(inspector.height * k));
    inspector.style.imageRendering = k >= 1 ? 'pixelated' : 'auto';
    inspector.style.left = (Math.floor((w - pw) / 2) / ratio) + 'px';
    inspector.style.top = (Math.floor((h - ph) / 2) / ratio) + 'px';
    inspector.style.width = (pw / ratio) + 'px';
    inspector.style.height = (ph / ratio) + 'px';
  }

  function setInspecting(on) {
    if (on === state.inspecting) return;
    state.inspecting = on;
    module._web_set_inspecting(on ? 1 : 0);
    inspector.hidden = !on;
    screen.hidden = on;
    if (on) placeInspector();
    else if (shown) draw();
    updateText();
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
    status.textContent = note || text;
    if (state.paused) message.textContent = 'Paused';
    else if (state.ended) message.textContent = state.show ? 'The show has ended' : names[state.program] + ' has ended';
    else if (message.textContent === 'Paused' || message.textContent.endsWith('ended')) message.textContent = '';
    pauseButton.setAttribute('aria-pressed', String(state.paused));
    pauseButton.textContent = state.paused ? 'Resume' : 'Pause';
    inspectButton.setAttribute('aria-pressed', String(state.inspecting));
    const value = state.show ? 'show' : String(state.program);
    if (menu.value !== value) menu.value = value;
  }

  function say(text) {
    note = text;
    clearTimeout(noteTimer);
    noteTimer = setTimeout(() => { note = ''; updateText(); }, 4000);
    updateText();
  }

  // ---- what the C++ host calls (Module.page) --------------------------------
  const page = {
    // The frame on screen now; `changed` when its picture differs from the last one.
    present(heap, pixelsPtr, dacPtr, refresh, timeMs, changed) {
      state.refresh = refresh;
      state.timeMs = timeMs;
      if (shown && !changed) {
        shown.refresh = refresh;
        return;
      }
      const pixels = heap.slice(pixelsPtr, pixelsPtr + WIDTH * HEIGHT);
      const dac = heap.slice(dacPtr, dacPtr + 768);
      const palette = new Uint32Array(256);
      for (let i = 0; i < 256; i++) {
        palette[i] = 0xff000000 | dacTo8(dac[3 * i + 2]) << 16 | dacTo8(dac[3 * i + 1]) << 8 | dacTo8(dac[3 * i]);
      }
      for (let i = 0; i < pixels.length; i++) rgba[i] = palette[pixels[i]];
      sourceContext.putImageData(image, 0, 0);
      shown = { pixels, dac, refresh };
      state.presented++;
      if (state.firstFrameMs === null) state.firstFrameMs = performance.now();
      if (message.textContent === 'Loading…') message.textContent = '';
      draw();
    },
    // The inspector's view of the latest refresh, as RGBA ImageData.
    inspect(picture) {
      if (!state.inspecting) return;
      if (inspector.width !== picture.width || inspector.height !== picture.height) {
        inspector.width = picture.width;
        inspector.height = picture.height;
        placeInspector();
      }
      inspectorContext.putImageData(picture, 0, 0);
      state.inspected++;
    },
    nowPlaying(program, show) {
      state.program = program;
      state.show = show;
      state.ended = false;
      note = '';
      updateText();
    },
    paused(paused) {
      state.paused = paused;
      updateText();
    },
    ended(show, status) {
      state.ended = true;
      state.endedAt = performance.now();
      updateText();
    },
    // The C++ side waits here: for the next browser frame, or (`soon`) only
    // until the browser has had its turn.
    wait(soon) {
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
  function setPaused(paused) { module._web_set_paused(paused ? 1 : 0); }

  function fromHash() {
    const name = decodeURIComponent(location.hash.replace(/^#/, ''));
    const index = names.indexOf(name);
    if (index >= 0) select(false, index);
    else select(true, 0);
  }

  async function screenshot() {
    if (!shown) return;
    const palette = new Uint8Array(768);
    for (let i = 0; i < 768; i++) palette[i] = dacTo8(shown.dac[i]);
    const png = await window.indexedPng(WIDTH, HEIGHT, shown.pixels, palette);
    const name = (names[state.program] || 'vga-demo') + '-' + String(shown.refresh).padStart(6, '0') + '.png';
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([png], { type: 'image/png' }));
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
    say('saved ' + name);
  }

  function toggleFullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen();
    } else if (player.requestFullscreen) {
      player.requestFullscreen().then(() => {
        // Esc belongs to the programs; holding it still leaves full screen.
        if (navigator.keyboard && navigator.keyboard.lock) navigator.keyboard.lock(['Escape']).catch(() => {});
      }, () => say('full screen is not allowed here'));
    }
  }

  // KeyboardEvent.code to the set-1 make code; for the extended keys the
  // byte after the E0h prefix, the one port 60h is left holding.
  const SCAN_CODES = (() => {
    const map = { Escape: 0x01, Minus: 0x0c, Equal: 0x0d, Backspace: 0x0e, Tab: 0x0f,
      BracketLeft: 0x1a, BracketRight: 0x1b, Enter: 0x1c, ControlLeft: 0x1d, Semicolon: 0x27,
      Quote: 0x28, Backquote: 0x29, ShiftLeft: 0x2a, Backslash: 0x2b, Comma: 0x33, Period: 0x34,
      Slash: 0x35, ShiftRight: 0x36, NumpadMultiply: 0x37, AltLeft: 0x38, Space: 0x39,
      CapsLock: 0x3a, NumLock: 0x45, ScrollLock: 0x46, Numpad7: 0x47, Numpad8: 0x48,
      Numpad9: 0x49, NumpadSubtract: 0x4a, Numpad4: 0x4b, Numpad5: 0x4c, Numpad6: 0x4d,
      NumpadAdd: 0x4e, Numpad1: 0x4f, Numpad2: 0x50, Numpad3: 0x51, Numpad0: 0x52,
      NumpadDecimal: 0x53, F11: 0x57, F12: 0x58,
      NumpadEnter: 0x1c, ControlRight: 0x1d, NumpadDivide: 0x35, AltRight: 0x38, Home: 0x47,
      ArrowUp: 0x48, PageUp: 0x49, ArrowLeft: 0x4b, ArrowRight: 0x4d, End: 0x4f, ArrowDown: 0x50,
      PageDown: 0x51, Insert: 0x52, Delete: 0x53 };
    '1234567890'.split('').forEach((d, i) => { map['Digit' + d] = 0x02 + i; });
    const rows = [['QWERTYUIOP', 0x10], ['ASDFGHJKL', 0x1e], ['ZXCVBNM', 0x2c]];
    for (const [letters, first] of rows) letters.split('').forEach((c, i) => { map['Key' + c] = first + i; });
    for (let i = 1; i <= 10; i++) map['F' + i] = 0x3a + i;
    return map;
  })();

  const swallowed = new Set();  // host keys whose release is not the PC's

  function isControl(target) {
    return target instanceof HTMLSelectElement ||
      (target instanceof HTMLButtonElement && document.getElementById('controls').contains(target));
  }

  document.addEventListener('keydown', (e) => {
    if (!module) return;
    if (isControl(e.target) && (e.code === 'Enter' || e.code === 'Space' || e.target instanceof HTMLSelectElement)) return;
    if (e.code === 'F2') {
      e.preventDefault();
      swallowed.add(e.code);
      if (!e.repeat) setInspecting(!state.inspecting);
      return;
    }
    if (e.code === 'Pause') {
      e.preventDefault();
      swallowed.add(e.code);
      if (!e.repeat) setPaused(!state.paused);
      return;
    }
    if (e.altKey && (e.code === 'Enter' || e.code === 'NumpadEnter')) {
      e.preventDefault();
      swallowed.add(e.code);
      if (!e.repeat) toggleFullscreen();
      return;
    }
    const code = SCAN_CODES[e.code];
    if (code === undefined) return;
    // Leave the browser its own shortcuts (Ctrl+R, Ctrl+W, ...).
    if (!e.ctrlKey && !e.metaKey) e.preventDefault();
    if (!e.repeat) module._web_key(code);
  });
  document.addEventListener('keyup', (e) => {
    if (!module) return;
    if (swallowed.delete(e.code)) return;
    const code = SCAN_CODES[e.code];
    if (code === undefined) return;
    if (!e.ctrlKey && !e.metaKey) e.preventDefault();
    module._web_key(code | 0x80);
  });

  function control(id, action) {
    const button = document.getElementById(id);
    button.addEventListener('click', () => {
      if (!module) return;
      action();
      button.blur();  // keys go back to the PC
    });
  }
  control('previous', () => module._web_step(-1));
  control('next', () => module._web_step(1));
  control('pause', () => setPaused(!state.paused));
  control('inspect', () => setInspecting(!state.inspecting));
  control('screenshot', () => { screenshot(); });
  control('fullscreen', toggleFullscreen);
  menu.addEventListener('change', () => {
    if (!module) return;
    if (menu.value === 'show') select(true, 0);
    else select(false, Number(menu.value));
    menu.blur();
  });
  window.addEventListener('hashchange', () => { if (module) fromHash(); });
  function relayout() {
    if (state.inspecting) placeInspector();
    else if (shown) draw();
  }
  window.addEventListener('resize', relayout);
  document.addEventListener('fullscreenchange', relayout);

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
    freeRun: (on) => module._web_set_free_run(on ? 1 : 0),
    screenshot: () => screenshot(),
    sourcePixels: () => Array.from(sourceContext.getImageData(0, 0, WIDTH, HEIGHT).data),
    setInspecting: (on) => setInspecting(on),
    // The inspector canvas as drawn: its size, how many colours it holds and a
    // digest of its pixels (the whole picture would be megabytes to hand over).
    inspectorSummary: () => {
      const { width, height } = inspector;
      const data = new Uint32Array(inspectorContext.getImageData(0, 0, width, height).data.buffer);
      const colours = new Set();
      let digest = 0;
      for (let i = 0; i < data.length; i++) {
        colours.add(data[i]);
        digest = (Math.imul(digest, 31) + data[i]) | 0;
      }
      const box = inspector.getBoundingClientRect();
      return { width, height, colours: colours.size, digest, visible: !inspector.hidden && box.width > 0,
               screenVisible: !screen.hidden };
    },
  };

  window.vgaDemo = {
    hook,
    ready: createVgaDemo({ page }).then((m) => {
      module = m;
      const count = m._web_program_count();
      for (let i = 0; i < count; i++) names.push(m.UTF8ToString(m._web_program_name(i)));
      const showOption = new Option('The show (all ' + count + ')', 'show');
      menu.add(showOption);
      names.forEach((name, i) => menu.add(new Option(name, String(i))));
      fromHash();
      return hook;
    }, (error) => {
      message.textContent = 'This browser cannot run the show: ' + error;
      throw error;
    }),
  };
})();
