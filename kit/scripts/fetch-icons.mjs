// Copies the regular-rounded uicons web font and its class map out of the installed npm
// package into assets/, so the templates ship the exact bytes of the pinned package version.
// Only the woff2 face is shipped: every browser a classroom tablet runs reads it, and the
// woff/eot faces would triple the size of each project.
import { readFile, writeFile, copyFile, mkdir } from 'node:fs/promises';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const kitRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const assetsDir = path.join(kitRoot, 'assets');
const fontFileName = 'uicons-regular-rounded.woff2';

const require = createRequire(import.meta.url);
const packageJsonPath = require.resolve('@flaticon/flaticon-uicons/package.json');
const packageRoot = path.dirname(packageJsonPath);
const { version } = JSON.parse(await readFile(packageJsonPath, 'utf8'));

const css = await readFile(path.join(packageRoot, 'css/regular/rounded.css'), 'utf8');
const srcMatch = css.match(/@font-face\{font-family:uicons-regular-rounded;src:([^;]*);/);
if (!srcMatch) fail('the @font-face rule of uicons-regular-rounded was not found');
const woff2Match = srcMatch[1].match(/url\(\.\.\/(uicons-regular-rounded-[A-Z0-9]+\.woff2)\)/);
if (!woff2Match) fail('the woff2 source of uicons-regular-rounded was not found');

const shippedCss =
  `/*! uicons-regular-rounded ${version} from @flaticon/flaticon-uicons. ` +
  'Uicons by Flaticon (https://www.flaticon.com/uicons); licence in uicons-LICENSE.txt */\n' +
  css.replace(srcMatch[0], `@font-face{font-family:uicons-regular-rounded;src:url(${fontFileName}) format("woff2");`)
    .replace(/\n?\/\*# sourceMappingURL=.*?\*\/\s*$/, '\n');

const licence = await readFile(path.join(packageRoot, 'LICENSE'), 'utf8');
const attribution =
  `uicons-regular-rounded.woff2 and uicons.css come from the npm package ` +
  `@flaticon/flaticon-uicons ${version} (Freepik Company).\n` +
  'Attribution required by the licence, to be shown where the icons are used:\n' +
  '  Uicons by <a href="https://www.flaticon.com/uicons">Flaticon</a>\n\n';

await mkdir(assetsDir, { recursive: true });
await copyFile(path.join(packageRoot, 'css', woff2Match[1]), path.join(assetsDir, fontFileName));
await writeFile(path.join(assetsDir, 'uicons.css'), shippedCss);
await writeFile(path.join(assetsDir, 'uicons-LICENSE.txt'), attribution + licence);
console.log(`fetch-icons: uicons ${version} copied into assets/`);

function fail(reason) {
  console.error(`fetch-icons: ${reason} in @flaticon/flaticon-uicons ${version}`);
  process.exit(1);
}
