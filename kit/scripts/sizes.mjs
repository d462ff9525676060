// Prints the raw and minified size of each kit file (minified with esbuild, the way a build
// step could ship them); the font is already compressed and is shown raw.
import { readFile } from 'node:fs/promises';
import { gzipSync } from 'node:zlib';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { transform } from 'esbuild';

const kitRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const files = [
  ['assets/classroom-ui.css', 'css'],
  ['assets/classroom-ui.js', 'js'],
  ['assets/uicons.css', 'css'],
  ['assets/uicons-regular-rounded.woff2', null],
  ['sdk/oskaro-app-sdk.js', 'js'],
  ['gallery.html', null]
];

const rows = [];
for (const [file, loader] of files) {
  const raw = await readFile(path.join(kitRoot, file));
  const minified = loader ? Buffer.from((await transform(raw.toString('utf8'), { loader, minify: true, legalComments: 'none' })).code) : null;
  rows.push([file, raw.length, minified ? minified.length : '-', minified ? gzipSync(minified).length : '-']);
}
console.log('| file | raw bytes | minified bytes | minified + gzip bytes |');
console.log('|---|---:|---:|---:|');
for (const row of rows) console.log(`| ${row.join(' | ')} |`);
