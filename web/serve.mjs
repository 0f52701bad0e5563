// Serves the built site (build-web/site/) on localhost: `node web/serve.mjs [DIR] [PORT]`.
// Static files of DIR only: a link that leads out of it is refused by its real
// path, only GET and HEAD are answered, and a reload revalidates (ETag,
// Last-Modified) instead of downloading again. A file's precompressed `.br` or
// `.gz` twin beside it is sent to a browser that accepts that encoding.
import { createServer } from 'node:http';
import { open, realpath, stat } from 'node:fs/promises';
import { basename, extname, join, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

export const TYPES = {
  '.html': 'text/html; charset=utf-8', '.css': 'text/css; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8', '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm', '.png': 'image/png', '.svg': 'image/svg+xml',
  '.ico': 'image/x-icon',
};

// Encodings in the order they are preferred, with the twin's suffix.
const ENCODINGS = [['br', '.br'], ['gzip', '.gz']];

// The encodings a request's Accept-Encoding allows (q=0 refuses one).
export function acceptedEncodings(header) {
  const accepted = new Set();
  for (const part of String(header || '').split(',')) {
    const [name, ...params] = part.trim().toLowerCase().split(';');
    const q = params.map((p) => p.trim()).find((p) => p.startsWith('q='));
    if (name && !(q && Number(q.slice(2)) === 0)) accepted.add(name);
  }
  return accepted;
}

// The real path of `file` if it is a regular file inside `root` (itself a
// real path), else null: a link is judged by where it leads.
async function inside(root, file) {
  let real;
  try {
    real = await realpath(file);
  } catch {
    return null;
  }
  if (!real.startsWith(root + sep)) return null;
  const s = await stat(real).catch(() => null);
  return s && s.isFile() ? real : null;
}

function fail(res, status, text, headers = {}) {
  res.writeHead(status, { 'Content-Type': 'text/plain; charset=utf-8',
                          'Content-Length': Buffer.byteLength(text), ...headers });
  res.end(text);
}

// Whether the request's validators say the browser's copy is current.
function fresh(req, etag, modified) {
  const match = req.headers['if-none-match'];
  if (match !== undefined) {
    return match.split(',').some((t) => t.trim() === '*' || t.trim().replace(/^W\//, '') === etag);
  }
  const since = Date.parse(req.headers['if-modified-since'] || '');
  return !Number.isNaN(since) && Math.floor(modified / 1000) <= Math.floor(since / 1000);
}

async function answer(root, req, res) {
  if (req.method !== 'GET' && req.method !== 'HEAD') {
    fail(res, 405, 'only GET and HEAD\n', { Allow: 'GET, HEAD' });
    return;
  }
  let path;
  try {
    path = decodeURIComponent(new URL(req.url, 'http://localhost').pathname);
  } catch {
    fail(res, 400, 'bad address\n');
    return;
  }
  if (path.endsWith('/')) path += 'index.html';
  // No hidden files, no NUL, no precompressed twin asked for by name.
  const name = basename(path);
  if (path.includes('\0') || path.split('/').some((p) => p.startsWith('.')) ||
      ENCODINGS.some(([, suffix]) => name.endsWith(suffix)) || !(extname(name) in TYPES)) {
    fail(res, 404, 'not found\n');
    return;
  }
  const wanted = resolve(join(root, path));
  const real = await inside(root, wanted);
  if (real === null) {
    fail(res, 404, 'not found\n');
    return;
  }
  const accepted = acceptedEncodings(req.headers['accept-encoding']);
  let file = real, encoding = null;
  for (const [enc, suffix] of ENCODINGS) {
    if (!accepted.has(enc)) continue;
    const twin = await inside(root, wanted + suffix);
    if (twin !== null) {
      file = twin;
      encoding = enc;
      break;
    }
  }
  const handle = await open(file, 'r');
  try {
    const s = await handle.stat();
    const etag = `"${s.size.toString(16)}-${Math.floor(s.mtimeMs).toString(16)}${encoding ? '-' + encoding : ''}"`;
    const headers = {
      'Content-Type': TYPES[extname(real)],
      'Cache-Control': 'no-cache',  // keep it, but ask each time: a rebuild shows at once
      ETag: etag,
      'Last-Modified': new Date(s.mtimeMs).toUTCString(),
      Vary: 'Accept-Encoding',
      'X-Content-Type-Options': 'nosniff',
    };
    if (encoding) headers['Content-Encoding'] = encoding;
    if (fresh(req, etag, s.mtimeMs)) {
      res.writeHead(304, headers);
      res.end();
      return;
    }
    headers['Content-Length'] = s.size;
    res.writeHead(200, headers);
    if (req.method === 'HEAD') {
      res.end();
      return;
    }
    res.end(await handle.readFile());
  } finally {
    await handle.close();
  }
}

// How long a client may take, in milliseconds: to send a request's headers,
// to send the whole request, and to send its next request on a connection kept
// open. A few slow or silent clients cannot hold the server's connections.
export const LIMITS = { headersMs: 10000, requestMs: 20000, idleMs: 5000 };

// Starts serving `dir` on 127.0.0.1; resolves to the server once it listens.
// `limits` may set any of LIMITS' times.
export async function serve(dir, port = 0, limits = {}) {
  const root = await realpath(resolve(dir));
  const { headersMs, requestMs, idleMs } = { ...LIMITS, ...limits };
  const server = createServer({
    headersTimeout: headersMs,
    requestTimeout: requestMs,
    keepAliveTimeout: idleMs,
    // Node looks for requests past their time at this interval (30 s unless set).
    connectionsCheckingInterval: Math.max(10, Math.min(headersMs, requestMs) / 4),
  }, (req, res) => {
    answer(root, req, res).catch(() => {
      if (!res.headersSent) fail(res, 500, 'cannot read the file\n');
      else res.destroy();
    });
  });
  // A connection that goes silent in the middle of a request or an answer.
  server.setTimeout(requestMs, (socket) => socket.destroy());
  return new Promise((ok, failed) => {
    server.once('error', failed);
    server.listen(port, '127.0.0.1', () => ok(server));
  });
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const dir = process.argv[2] || 'build-web/site';
  const port = Number(process.argv[3] || 8070);
  try {
    await stat(join(dir, 'index.html'));
  } catch {
    console.error(`serve: no page in ${dir}/; build it with: make web`);
    process.exit(2);
  }
  const server = await serve(dir, port).catch((e) => {
    console.error(`serve: cannot listen on 127.0.0.1:${port} (${e.code || e.message}); pick another port: make serve-web PORT=...`);
    process.exit(2);
  });
  console.log(`Serving ${resolve(dir)} at http://127.0.0.1:${server.address().port}/ (Ctrl+C stops)`);
}
