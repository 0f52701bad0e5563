'use strict';
// An 8-bit indexed PNG of 320 x 200 palette indices with a 256-colour palette,
// as the native recorders write: signature, IHDR, PLTE, IDAT, IEND.
(function (global) {
  const crcTable = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    crcTable[n] = c >>> 0;
  }
  function crc32(bytes) {
    let c = 0xffffffff;
    for (let i = 0; i < bytes.length; i++) c = crcTable[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  }
  function adler32(bytes) {
    let a = 1, b = 0;
    for (let i = 0; i < bytes.length; i++) {
      a = (a + bytes[i]) % 65521;
      b = (b + a) % 65521;
    }
    return ((b << 16) | a) >>> 0;
  }
  function chunk(type, data) {
    const out = new Uint8Array(12 + data.length);
    const view = new DataView(out.buffer);
    view.setUint32(0, data.length);
    for (let i = 0; i < 4; i++) out[4 + i] = type.charCodeAt(i);
    out.set(data, 8);
    view.setUint32(8 + data.length, crc32(out.subarray(4, 8 + data.length)));
    return out;
  }
  // zlib data in stored blocks, for browsers without CompressionStream.
  function storedZlib(raw) {
    const blocks = Math.max(1, Math.ceil(raw.length / 65535));
    const out = new Uint8Array(2 + raw.length + 5 * blocks + 4);
    out[0] = 0x78; out[1] = 0x01;
    let at = 2;
    for (let i = 0; i < blocks; i++) {
      const part = raw.subarray(i * 65535, Math.min(raw.length, (i + 1) * 65535));
      out[at] = i === blocks - 1 ? 1 : 0;
      out[at + 1] = part.length & 0xff; out[at + 2] = part.length >> 8;
      out[at + 3] = ~part.length & 0xff; out[at + 4] = (~part.length >> 8) & 0xff;
      out.set(part, at + 5);
      at += 5 + part.length;
    }
    new DataView(out.buffer).setUint32(at, adler32(raw));
    return out;
  }
  async function zlib(raw) {
    if (typeof CompressionStream !== 'function') return storedZlib(raw);
    const stream = new Blob([raw]).stream().pipeThrough(new CompressionStream('deflate'));
    return new Uint8Array(await new Response(stream).arrayBuffer());
  }
  // `pixels`: width * height indices; `palette`: 768 bytes of 8-bit R, G, B.
  async function indexedPng(width, height, pixels, palette) {
    const header = new Uint8Array(13);
    const hv = new DataView(header.buffer);
    hv.setUint32(0, width);
    hv.setUint32(4, height);
    header[8] = 8;  // bits per index
    header[9] = 3;  // palette colour
    const raw = new Uint8Array((width + 1) * height);  // filter byte 0 before each row
    for (let y = 0; y < height; y++) raw.set(pixels.subarray(y * width, (y + 1) * width), y * (width + 1) + 1);
    const parts = [
      new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
      chunk('IHDR', header), chunk('PLTE', palette), chunk('IDAT', await zlib(raw)),
      chunk('IEND', new Uint8Array(0)),
    ];
    const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
    let at = 0;
    for (const p of parts) { out.set(p, at); at += p.length; }
    return out;
  }
  global.indexedPng = indexedPng;
})(window);
