// Runs every test file with node's test runner in a throw-away HOME, so neither Chromium nor
// anything else reads or writes the developer's own profile.
import { mkdtemp, readdir, rm } from 'node:fs/promises';
import { spawn } from 'node:child_process';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const kitRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const testDir = path.join(kitRoot, 'test');
const only = process.argv.slice(2);
const files = (await readdir(testDir))
  .filter((name) => name.endsWith('.test.mjs'))
  .filter((name) => !only.length || only.some((part) => name.includes(part)))
  .sort()
  .map((name) => path.join('test', name));

const home = await mkdtemp(path.join(os.tmpdir(), 'kit-test-home-'));
const env = {
  ...process.env,
  HOME: home,
  TMPDIR: home,
  XDG_CONFIG_HOME: path.join(home, '.config'),
  XDG_CACHE_HOME: path.join(home, '.cache'),
  XDG_DATA_HOME: path.join(home, '.local/share')
};

const code = await new Promise((resolve) => {
  const child = spawn(process.execPath, ['--test', ...files], { cwd: kitRoot, env, stdio: 'inherit' });
  child.on('exit', (exitCode, signal) => resolve(signal ? 1 : exitCode));
});
await rm(home, { recursive: true, force: true });
process.exit(code);
