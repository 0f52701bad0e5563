// Writes each file's precompressed twins beside it, FILE.gz (gzip -9) and
// FILE.br (brotli at its best), for servers that send them to browsers that
// accept the encoding: `node web/compress.mjs FILE...`. The same input gives
// the same bytes (gzip's header carries no time).
import { readFileSync, renameSync, writeFileSync } from 'node:fs';
import { brotliCompressSync, constants, gzipSync } from 'node:zlib';

for (const file of process.argv.slice(2)) {
  const bytes = readFileSync(file);
  const twins = [
    ['.gz', gzipSync(bytes, { level: 9 })],
    ['.br', brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11,
                                                  [constants.BROTLI_PARAM_SIZE_HINT]: bytes.length } })],
  ];
  for (const [suffix, packed] of twins) {
    // Whole or not at all: a server never sends half a twin.
    writeFileSync(file + suffix + '.tmp', packed);
    renameSync(file + suffix + '.tmp', file + suffix);
  }
}
