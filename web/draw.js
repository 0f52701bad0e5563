'use strict';
// The page's drawing: each picture reaches the screen in one pass from what
// the module holds. On a 2D canvas the module draws the frame at the
// canvas's size with the window's sharp scaler (session/sharp_scaler.hpp) and
// the canvas takes its bytes; the inspector's view goes the same way, only
// its changed rectangles. With WebGL 2 on a GPU, a frame is its 320 x 200
// palette indices and 256 colours as two small textures scaled in a shader
// with the scaler's own taps, and the view its 0x00RRGGBB words as a texture:
// the same bytes either way. Where WebGL would draw in software (no GPU) it
// costs several times the 2D canvas, so the page uses the 2D canvas there.
(function (global) {
  const WIDTH = 320, HEIGHT = 200;

  function canvas2d(canvas, module) {
    const context = canvas.getContext('2d', { alpha: false });
    if (!context) return null;
    // RGBA bytes at `at` in the module's memory, which may have grown since.
    const imageAt = (at, width, height) =>
      new ImageData(new Uint8ClampedArray(module.HEAPU8.buffer, at, 4 * width * height), width, height);
    let size = null, drawn = false;
    return {
      kind: '2d',
      size(width, height, kx, ky) {
        if (size && size.width === width && size.height === height && size.kx === kx && size.ky === ky) return;
        canvas.width = width;
        canvas.height = height;
        size = { width, height, kx, ky };
        if (drawn) this.frame();  // a canvas given a size is cleared
      },
      // The frame on show in the module.
      frame() {
        const { width, height, kx, ky } = size;
        context.putImageData(imageAt(module._web_picture(width, height, kx, ky), width, height), 0, 0);
        drawn = true;
      },
      // The module's inspector view: the rectangles in `rects` (x, y, width,
      // height each), or all of it for a new size.
      view(words, width, height, rects) {
        rects = Array.from(rects);  // over the module's memory, which may grow in _web_view_rgba
        if (canvas.width !== width || canvas.height !== height || !drawn) {
          canvas.width = width;
          canvas.height = height;
          rects = [0, 0, width, height];
          drawn = true;
        }
        for (let r = 0; r + 3 < rects.length; r += 4) {
          const [x, y, w, h] = rects.slice(r, r + 4);
          context.putImageData(imageAt(module._web_view_rgba(x, y, w, h), width, height), 0, 0, x, y, w, h);
        }
      },
      redraw() {},  // the canvas keeps what it was given
      read() {
        return new Uint8Array(context.getImageData(0, 0, canvas.width, canvas.height).data.buffer);
      },
    };
  }

  const VERTEX = `#version 300 es
    void main() {
      // One triangle over the whole viewport.
      gl_Position = vec4(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0, 0.0, 1.0);
    }`;
  // The frame: each output pixel from two columns of two rows of the frame,
  // mixed across then down in 256ths, each step rounded down, as the scaler does.
  const FRAME = `#version 300 es
    precision highp float;
    precision highp int;
    uniform highp usampler2D pixels;   // 320 x 200 palette indices
    uniform highp usampler2D palette;  // 256 x 1, 8-bit RGB
    uniform highp usampler2D taps;     // first, second, weight: row 0 the columns', row 1 the rows'
    uniform int height;
    out vec4 colour;
    uvec3 at(uint x, uint y) { return texelFetch(palette, ivec2(texelFetch(pixels, ivec2(x, y), 0).r, 0), 0).rgb; }
    uvec3 across(uvec3 t, uint y) {
      uvec3 a = at(t.x, y);
      return t.z == 0u ? a : (a * (256u - t.z) + at(t.y, y) * t.z) >> 8u;
    }
    void main() {
      uvec3 column = texelFetch(taps, ivec2(int(gl_FragCoord.x), 0), 0).rgb;
      uvec3 row = texelFetch(taps, ivec2(height - 1 - int(gl_FragCoord.y), 1), 0).rgb;
      uvec3 a = across(column, row.x);
      uvec3 c = row.z == 0u ? a : (a * (256u - row.z) + across(column, row.y) * row.z) >> 8u;
      colour = vec4(vec3(c) / 255.0, 1.0);
    }`;
  // The inspector's view: its words at their own pixels (bytes B, G, R, 0).
  const VIEW = `#version 300 es
    precision highp float;
    uniform sampler2D view;
    uniform int height;
    out vec4 colour;
    void main() {
      colour = vec4(texelFetch(view, ivec2(int(gl_FragCoord.x), height - 1 - int(gl_FragCoord.y)), 0).bgr, 1.0);
    }`;

  // Whether WebGL draws on the CPU: the rasterisers browsers fall back to
  // (SwiftShader, Mesa's llvmpipe, softpipe and swrast), by the renderer's name.
  function software(gl) {
    const info = gl.getExtension('WEBGL_debug_renderer_info');
    const name = String(gl.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : gl.RENDERER));
    return /swiftshader|llvmpipe|softpipe|swrast|software/i.test(name);
  }

  // `onGpu`: only where the browser draws WebGL on a GPU.
  // A canvas keeps the first kind of context it gives, so a probe asks first.
  function webgl(canvas, module, onGpu) {
    const options = {
      alpha: false, antialias: false, depth: false, stencil: false, preserveDrawingBuffer: false,
      powerPreference: 'low-power', failIfMajorPerformanceCaveat: onGpu,
    };
    if (onGpu) {
      const probe = document.createElement('canvas').getContext('webgl2', options);
      const usable = probe && !software(probe);
      probe?.getExtension('WEBGL_lose_context')?.loseContext();
      if (!usable) return null;
    }
    const gl = canvas.getContext('webgl2', options);
    if (!gl) return null;
    const compile = (type, source) => {
      const s = gl.createShader(type);
      gl.shaderSource(s, source);
      gl.compileShader(s);
      return s;
    };
    let shader = null;
    // The shader for `fragment`, with a texture on a unit of its own for each of `textures`.
    const use = (fragment, textures) => {
      if (shader) return;
      shader = gl.createProgram();
      gl.attachShader(shader, compile(gl.VERTEX_SHADER, VERTEX));
      gl.attachShader(shader, compile(gl.FRAGMENT_SHADER, fragment));
      gl.linkProgram(shader);
      gl.useProgram(shader);
      textures.forEach((name, unit) => {
        gl.activeTexture(gl.TEXTURE0 + unit);
        gl.bindTexture(gl.TEXTURE_2D, gl.createTexture());
        for (const p of [gl.TEXTURE_MIN_FILTER, gl.TEXTURE_MAG_FILTER]) gl.texParameteri(gl.TEXTURE_2D, p, gl.NEAREST);
        gl.uniform1i(gl.getUniformLocation(shader, name), unit);
      });
    };
    const setHeight = () => gl.uniform1i(gl.getUniformLocation(shader, 'height'), canvas.height);
    gl.pixelStorei(gl.UNPACK_ALIGNMENT, 1);
    let size = null, tapsWidth = 0, viewSize = null, drawn = false;
    const draw = () => {
      gl.viewport(0, 0, canvas.width, canvas.height);
      gl.drawArrays(gl.TRIANGLES, 0, 3);
      drawn = true;
    };

    return {
      kind: 'webgl',
      size(width, height, kx, ky) {
        if (size && size.width === width && size.height === height && size.kx === kx && size.ky === ky) return;
        canvas.width = width;
        canvas.height = height;
        size = { width, height, kx, ky };
        if (!shader) {
          use(FRAME, ['pixels', 'palette', 'taps']);
          gl.activeTexture(gl.TEXTURE0);
          gl.texStorage2D(gl.TEXTURE_2D, 1, gl.R8UI, WIDTH, HEIGHT);
          gl.activeTexture(gl.TEXTURE1);
          gl.texStorage2D(gl.TEXTURE_2D, 1, gl.RGB8UI, 256, 1);
        }
        gl.activeTexture(gl.TEXTURE2);
        const w = Math.max(width, height);
        if (w > tapsWidth) {
          gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGB16UI, w, 2, 0, gl.RGB_INTEGER, gl.UNSIGNED_SHORT, null);
          tapsWidth = w;
        }
        const taps = (row, outputs, source, factor) => gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, row, outputs, 1,
          gl.RGB_INTEGER, gl.UNSIGNED_SHORT, new Uint16Array(module.HEAPU8.buffer, module._web_taps(outputs, source, factor), 3 * outputs));
        taps(0, width, WIDTH, kx);
        taps(1, height, HEIGHT, ky);
        setHeight();
        if (drawn) draw();
      },
      // The frame's palette indices and its 256 colours in 8-bit RGB.
      frame(pixels, palette) {
        gl.activeTexture(gl.TEXTURE0);
        gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, WIDTH, HEIGHT, gl.RED_INTEGER, gl.UNSIGNED_BYTE, pixels);
        gl.activeTexture(gl.TEXTURE1);
        gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, 256, 1, gl.RGB_INTEGER, gl.UNSIGNED_BYTE, palette);
        draw();
      },
      // The view's words, 0x00RRGGBB, straight into its texture: the
      // rectangles in `rects` (x, y, width, height each), or all of it for a new size.
      view(words, width, height, rects) {
        use(VIEW, ['view']);
        gl.activeTexture(gl.TEXTURE0);
        if (!viewSize || viewSize[0] !== width || viewSize[1] !== height) {
          canvas.width = width;
          canvas.height = height;
          gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA8, width, height, 0, gl.RGBA, gl.UNSIGNED_BYTE, null);
          viewSize = [width, height];
          setHeight();
          rects = [0, 0, width, height];
        }
        if (rects.length < 4) return;  // nothing changed: what is on screen stays
        const bytes = new Uint8Array(words.buffer, words.byteOffset, 4 * width * height);
        gl.pixelStorei(gl.UNPACK_ROW_LENGTH, width);
        for (let r = 0; r + 3 < rects.length; r += 4) {
          const [x, y, w, h] = rects.slice(r, r + 4);
          gl.texSubImage2D(gl.TEXTURE_2D, 0, x, y, w, h, gl.RGBA, gl.UNSIGNED_BYTE, bytes, 4 * (y * width + x));
        }
        gl.pixelStorei(gl.UNPACK_ROW_LENGTH, 0);
        draw();
      },
      // Draws the last picture again: a drawing buffer is not kept once shown.
      redraw() { if (drawn) draw(); },
      read() {
        draw();
        const out = new Uint8Array(4 * canvas.width * canvas.height);
        gl.readPixels(0, 0, canvas.width, canvas.height, gl.RGBA, gl.UNSIGNED_BYTE, out);
        // WebGL's rows start at the bottom.
        const row = 4 * canvas.width, flipped = new Uint8Array(out.length);
        for (let y = 0; y < canvas.height; y++) flipped.set(out.subarray(y * row, (y + 1) * row), (canvas.height - 1 - y) * row);
        return flipped;
      },
    };
  }

  // A drawing on `canvas` of what `module` shows: WebGL 2 on a GPU, else a
  // 2D canvas; `kind` 'webgl' or '2d' asks for one (WebGL even in software).
  // A canvas keeps the kind of context it first gave.
  global.vgaPicture = function (canvas, module, kind) {
    return (kind !== '2d' && webgl(canvas, module, kind !== 'webgl')) || canvas2d(canvas, module);
  };
})(window);
