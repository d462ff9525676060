// The platform simulator and the development-flavour editor for journeys that reach the platform
// (device link, deploy): the simulator on loopback HTTPS with its info file, the editor
// (`tavelund-editor-dev`, beside `tavelund-editor`) trusting it, on a private session bus with a
// keyring of its own so a saved device token never reaches the developer's keyring.
import { execFile, spawn } from 'node:child_process';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { editorPath, repoRoot, watchServe } from './editor.mjs';

export const buildDir = path.dirname(editorPath);
export const simulatorPath = path.join(buildDir, 'tavelund-platform-sim');
export const devEditorPath = `${editorPath}-dev`;
export const privateKeyring = path.join(repoRoot, 'tests/keyring/with_private_keyring');

/** Starts the simulator; resolves to { info, stop } once it printed "ready". */
export function startSimulator(home) {
  const infoPath = path.join(home, 'sim.json');
  const child = spawn(simulatorPath, ['--info-out', infoPath, '--ca-out', path.join(home, 'sim-ca.pem')], {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let output = '';
  child.stderr.on('data', (chunk) => (output += chunk));
  const ready = new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`simulator not ready: ${output}`)), 15000);
    child.stdout.on('data', (chunk) => {
      output += chunk;
      if (/^ready /m.test(output)) {
        clearTimeout(timer);
        resolve(JSON.parse(readFileSync(infoPath, 'utf8')));
      }
    });
    child.on('exit', (code) => reject(new Error(`simulator exited (${code}): ${output}`)));
  });
  const stop = () => {
    const exited = new Promise((resolve) => child.once('exit', (code) => resolve(code)));
    child.kill('SIGTERM');
    return exited;
  };
  return ready.then((info) => ({ info, infoPath, stop }));
}

/** A control API call of the simulator; resolves to the parsed answer. */
export function simControl(info, pathname, body) {
  return new Promise((resolve, reject) => {
    const req = http.request(
      { host: '127.0.0.1', port: info.controlPort, method: body === undefined ? 'GET' : 'POST', path: pathname, headers: { 'Content-Type': 'application/json' } },
      (res) => {
        let text = '';
        res.setEncoding('utf8');
        res.on('data', (chunk) => (text += chunk));
        res.on('end', () => (res.statusCode === 200 ? resolve(text ? JSON.parse(text) : null) : reject(new Error(`${pathname}: ${res.statusCode} ${text}`))));
      },
    );
    req.on('error', reject);
    req.end(body === undefined ? undefined : JSON.stringify(body));
  });
}

/**
 * Opens `url` as the teacher's browser would: fetched with the simulator's CA, its host names
 * sent to the simulator's port, redirects followed (so the sign-in page's answer reaches the
 * editor's loopback callback). Resolves to the last page's status code.
 */
export function visitAsBrowser(info, url) {
  const args = ['-s', '-o', '/dev/null', '-w', '%{http_code}', '-L', '--max-redirs', '5', '--cacert', info.caPath];
  for (const host of info.hosts) args.push('--connect-to', `${host}:443:127.0.0.1:${info.port}`);
  args.push(url);
  return new Promise((resolve, reject) =>
    execFile('curl', args, (error, stdout) => (error ? reject(error) : resolve(Number(stdout)))),
  );
}

/** The process ids below `pid`, from /proc. */
function descendants(pid) {
  const parents = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      parents.set(Number(entry), ppid);
    } catch {
      // gone meanwhile
    }
  }
  const found = [];
  const queue = [pid];
  while (queue.length) {
    const current = queue.shift();
    for (const [child, parent] of parents) {
      if (parent === current) {
        found.push(child);
        queue.push(child);
      }
    }
  }
  return found;
}

/**
 * Starts the development-flavour editor in serve mode on a private keyring; `url` resolves to
 * { url, port, token }. `stop()` ends the editor itself with SIGTERM (the keyring wrapper then
 * ends its bus and daemon) and resolves to the wrapper's exit code, which is the editor's.
 */
export function startDevEditor(home, extraEnv = {}) {
  const env = {
    ...process.env,
    LOCALAPPDATA: home,
    USERPROFILE: home,
    ...extraEnv,
  };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const child = spawn(privateKeyring, [devEditorPath, '--serve', '--port', '0'], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  const { url, stderr } = watchServe(child, 20000);
  const stop = () => {
    const exited = new Promise((resolve) => (child.exitCode !== null ? resolve(child.exitCode) : child.once('exit', (code) => resolve(code))));
    const editor = descendants(child.pid).find((pid) => {
      try {
        return readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0')[0] === devEditorPath;
      } catch {
        return false;
      }
    });
    if (editor) process.kill(editor, 'SIGTERM');
    else child.kill('SIGTERM');
    return exited;
  };
  return { child, url, stop, stderr };
}

/** Whether everything the platform journeys need was built. */
export function platformPiecesMissing() {
  return [simulatorPath, devEditorPath, privateKeyring].filter((file) => !existsSync(file));
}
