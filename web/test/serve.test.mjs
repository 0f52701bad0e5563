// The site's server, over real HTTP on a scratch folder with real links: it
// serves the folder's own files only, GET and HEAD, revalidates, and sends a
// precompressed twin to a browser that accepts it.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { request } from 'node:http';
import { connect } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { brotliCompressSync, gzipSync } from 'node:zlib';
import { acceptedEncodings, serve } from '../serve.mjs';
import { webDir } from './browser.mjs';

// One request; resolves to { status, headers, body } (raw bytes as sent).
function fetchRaw(port, path, { method = 'GET', headers = {} } = {}) {
  return new Promise((ok, fail) => {
    const req = request({ host: '127.0.0.1', port, path, method, headers }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => ok({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }));
    });
    req.on('error', fail);
    req.end();
  });
}

describe('the server on a scratch site', () => {
  let scratch, server, port;
  const page = Buffer.from('<!doctype html><title>t</title>' + 'x'.repeat(2000));

  before(async () => {
    scratch = mkdtempSync(join(tmpdir(), 'vga-serve-'));
    const site = join(scratch, 'site');
    mkdirSync(site);
    mkdirSync(join(scratch, 'outside'));
    writeFileSync(join(scratch, 'outside', 'secret.html'), 'secret');
    writeFileSync(join(scratch, 'outside', 'secret.js'), 'secret');
    writeFileSync(join(site, 'index.html'), page);
    writeFileSync(join(site, 'index.html.gz'), gzipSync(page));
    writeFileSync(join(site, 'index.html.br'), brotliCompressSync(page));
    writeFileSync(join(site, 'page.js'), 'let a = 1;\n');
    writeFileSync(join(site, 'vga-demo.wasm'), Buffer.from([0, 0x61, 0x73, 0x6d, 1, 0, 0, 0]));
    writeFileSync(join(site, 'CMakeCache.txt'), 'CMAKE_HOME_DIRECTORY:INTERNAL=/home/someone\n');
    writeFileSync(join(site, '.hidden.js'), 'hidden');
    symlinkSync(join(scratch, 'outside', 'secret.html'), join(site, 'planted.html'));
    symlinkSync('../outside/secret.js', join(site, 'relative.js'));
    symlinkSync(join(scratch, 'outside'), join(site, 'folder'));
    symlinkSync('page.js', join(site, 'alias.js'));  // a link that stays inside is fine
    server = await serve(site);
    port = server.address().port;
  });
  after(() => {
    server?.close();
    rmSync(scratch, { recursive: true, force: true });
  });

  test('files of the site, with their types and lengths', async () => {
    for (const [path, type, length] of [['/', 'text/html; charset=utf-8', page.length],
      ['/index.html', 'text/html; charset=utf-8', page.length], ['/page.js', 'text/javascript; charset=utf-8', 11],
      ['/vga-demo.wasm', 'application/wasm', 8], ['/alias.js', 'text/javascript; charset=utf-8', 11]]) {
      const r = await fetchRaw(port, path);
      assert.equal(r.status, 200, path);
      assert.equal(r.headers['content-type'], type, path);
      assert.equal(Number(r.headers['content-length']), length, path);
      assert.equal(r.body.length, length, path);
      assert.equal(r.headers['x-content-type-options'], 'nosniff');
    }
  });

  test('nothing outside the folder, no link out of it, nothing that is not part of a site', async () => {
    for (const path of ['/planted.html', '/relative.js', '/folder/secret.html', '/../outside/secret.html',
      '/%2e%2e/outside/secret.html', '/..%2foutside%2fsecret.html', '/CMakeCache.txt', '/.hidden.js',
      '/index.html.gz', '/index.html.br', '/nosuch.js', '/page.js%00.html', '/%zz']) {
      const r = await fetchRaw(port, path);
      assert.ok(r.status === 404 || r.status === 400, `${path}: ${r.status}`);
      assert.doesNotMatch(r.body.toString(), /secret|CMAKE|hidden/, path);
    }
  });

  test('GET and HEAD only; HEAD has the length and no body', async () => {
    for (const method of ['POST', 'PUT', 'DELETE', 'OPTIONS', 'TRACE']) {
      const r = await fetchRaw(port, '/index.html', { method });
      assert.equal(r.status, 405, method);
      assert.equal(r.headers.allow, 'GET, HEAD');
    }
    const head = await fetchRaw(port, '/index.html', { method: 'HEAD' });
    assert.equal(head.status, 200);
    assert.equal(Number(head.headers['content-length']), page.length);
    assert.equal(head.body.length, 0);
  });

  test('a reload revalidates: 304 for a current copy, by ETag or by date', async () => {
    const first = await fetchRaw(port, '/page.js');
    assert.ok(first.headers.etag && first.headers['last-modified']);
    assert.equal(first.headers['cache-control'], 'no-cache');
    for (const headers of [{ 'If-None-Match': first.headers.etag }, { 'If-None-Match': 'W/' + first.headers.etag },
      { 'If-None-Match': '"other", ' + first.headers.etag }, { 'If-Modified-Since': first.headers['last-modified'] }]) {
      const again = await fetchRaw(port, '/page.js', { headers });
      assert.equal(again.status, 304, JSON.stringify(headers));
      assert.equal(again.body.length, 0);
      assert.equal(again.headers.etag, first.headers.etag);
    }
    for (const headers of [{ 'If-None-Match': '"other"' }, { 'If-Modified-Since': 'Thu, 01 Jan 1970 00:00:00 GMT' },
      // An ETag that does not match wins over a date that would.
      { 'If-None-Match': '"other"', 'If-Modified-Since': first.headers['last-modified'] }]) {
      const changed = await fetchRaw(port, '/page.js', { headers });
      assert.equal(changed.status, 200, JSON.stringify(headers));
      assert.equal(changed.body.toString(), 'let a = 1;\n');
    }
  });

  test('the precompressed twin when it is accepted, the file itself otherwise', async () => {
    for (const [accept, encoding, body] of [
      ['gzip, deflate, br', 'br', readFileSync(join(scratch, 'site', 'index.html.br'))],
      ['gzip', 'gzip', readFileSync(join(scratch, 'site', 'index.html.gz'))],
      ['br;q=0, gzip', 'gzip', readFileSync(join(scratch, 'site', 'index.html.gz'))],
      ['identity', undefined, page], ['', undefined, page]]) {
      const r = await fetchRaw(port, '/index.html', { headers: { 'Accept-Encoding': accept } });
      assert.equal(r.status, 200, accept);
      assert.equal(r.headers['content-encoding'], encoding, accept);
      assert.equal(r.headers['content-type'], 'text/html; charset=utf-8', accept);
      assert.equal(r.headers.vary, 'Accept-Encoding');
      assert.ok(r.body.equals(body), accept);
      assert.equal(Number(r.headers['content-length']), body.length, accept);
    }
    // Each encoding has its own validator.
    const br = await fetchRaw(port, '/index.html', { headers: { 'Accept-Encoding': 'br' } });
    const plain = await fetchRaw(port, '/index.html');
    assert.notEqual(br.headers.etag, plain.headers.etag);
    // A file with no twin is sent as it is.
    const js = await fetchRaw(port, '/page.js', { headers: { 'Accept-Encoding': 'br, gzip' } });
    assert.equal(js.headers['content-encoding'], undefined);
  });

  test('Accept-Encoding as browsers write it', () => {
    assert.deepEqual([...acceptedEncodings('gzip, deflate, br, zstd')], ['gzip', 'deflate', 'br', 'zstd']);
    assert.deepEqual([...acceptedEncodings('br;q=0, gzip;q=0.5')], ['gzip']);
    assert.deepEqual([...acceptedEncodings(undefined)], []);
  });
});

// A raw connection that sends `parts` (strings, or pauses in ms between them)
// and resolves to what came back and when, after `ms`, the server closed it
// (null if it was still open at `within` ms).
function slowClient(port, parts, within) {
  return new Promise((ok, fail) => {
    const socket = connect(port, '127.0.0.1');
    const t0 = Date.now();
    let got = '';
    let closedAt = null;
    socket.setEncoding('latin1');
    socket.on('data', (d) => { got += d; });
    socket.on('error', () => {});  // a reset is a close too
    socket.on('close', () => {
      closedAt = Date.now() - t0;
      ok({ got, ms: closedAt });
    });
    socket.on('connect', async () => {
      for (const part of parts) {
        if (closedAt !== null) return;
        if (typeof part === 'number') await new Promise((r) => setTimeout(r, part));
        else socket.write(part);
      }
    });
    setTimeout(() => {
      if (closedAt !== null) return;
      socket.destroy();
      ok({ got, ms: null });
    }, within).unref();
    socket.once('error', fail);
  });
}

describe('the server against slow and silent clients', () => {
  let scratch, server, port;
  const limits = { headersMs: 400, requestMs: 800, idleMs: 300 };
  before(async () => {
    scratch = mkdtempSync(join(tmpdir(), 'vga-serve-'));
    writeFileSync(join(scratch, 'index.html'), '<!doctype html><title>t</title>');
    server = await serve(scratch, 0, limits);
    port = server.address().port;
  });
  after(() => {
    server?.close();
    rmSync(scratch, { recursive: true, force: true });
  });

  const request = 'GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n';
  // A trickle: one byte of a header every 50 ms, for 4 s.
  const trickle = ['GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n'];
  for (let i = 0; i < 80; i++) trickle.push(50, 'x');

  test('a request whose headers never end, or trickle in, is closed once its time is up', async () => {
    for (const [what, parts] of [['half-sent', ['GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n']], ['trickled', trickle],
      ['nothing sent', []]]) {
      const r = await slowClient(port, parts, 4000);
      assert.ok(r.ms !== null, `${what}: still open after 4 s`);
      assert.ok(r.ms >= limits.headersMs - 50 && r.ms < 2000, `${what}: closed after ${r.ms} ms`);
      assert.doesNotMatch(r.got, /200 OK/, what);
    }
  });

  test('a kept connection serves the next request in time and is closed once idle', async () => {
    const r = await slowClient(port, [request, 100, request], 4000);
    assert.equal(r.got.match(/HTTP\/1\.1 200 OK/g)?.length, 2, r.got);
    // Node waits a second beyond the idle time before it closes.
    assert.ok(r.ms !== null && r.ms < 100 + limits.idleMs + 2000, `closed after ${r.ms} ms`);
  });
});

// The built site: exactly what a host needs, each file with its twins.
test('make web puts the site, and only the site, in its folder', { skip: !existsSync(join(webDir, 'index.html')) }, () => {
  const files = ['index.html', 'style.css', 'page.js', 'draw.js', 'png.js', 'icon.svg', 'vga-demo.js', 'vga-demo.wasm'];
  const expected = files.flatMap((f) => [f, f + '.gz', f + '.br']).sort();
  assert.deepEqual(readdirSync(webDir).sort(), expected);
  const html = readFileSync(join(webDir, 'index.html'), 'utf8');
  for (const [, ref] of html.matchAll(/(?:src|href)="([^"#:]+)"/g)) assert.ok(files.includes(ref), `index.html uses ${ref}`);
});
