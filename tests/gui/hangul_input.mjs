// Hangul typed through a real input method into the real window: ibus with its Hangul engine on
// the virtual display, driven by X key events from xdotool (never by inserting text), into the
// AI chat box, the new-project dialog's name field and the code editor. What was composed is read
// back from what the editor wrote: the chat history, the project list and the saved file.
// Run inside tests/gui/run (virtual display, private session bus and home):
//   tests/gui/run node tests/gui/hangul_input.mjs
// Exits 77 (CTest's skip code) when ibus, its Hangul engine or xdotool is not installed.
import assert from 'node:assert/strict';
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const editorPath = process.env.TAVELUND_EDITOR ?? path.resolve(here, '../../build/tavelund-editor');
const output = process.env.TAVELUND_GUI_OUTPUT ?? path.join(os.tmpdir(), 'tavelund-gui');
const home = process.env.HOME;
const appData = path.join(process.env.LOCALAPPDATA ?? home, 'TavelundEditor');

const has = (program) => spawnSync('sh', ['-c', `command -v ${program}`]).status === 0;
if (!process.env.DISPLAY || !has('ibus-daemon') || !has('xdotool') || !existsSync('/usr/share/ibus/component/hangul.xml')) {
  console.log('skip: needs a display (tests/gui/run), ibus, ibus-hangul and xdotool (scripts/setup installs them)');
  process.exit(77);
}

/** Two-set (두벌식) keys of the Hangul engine for the syllables typed here. */
const KEYS = {
  안녕: 'd k s s u d',
  수업: 't n d j q',
  한글: 'g k s r m f',
};

const tabs = (count, key = 'Tab') => Array(count).fill(key);

const run = (program, args, env = {}) => execFileSync(program, args, { encoding: 'utf8', env: { ...process.env, ...env } }).trim();

/** Polls `check` every 100 ms until it returns a truthy value or `ms` passes. */
async function eventually(check, ms, what) {
  const deadline = Date.now() + ms;
  for (;;) {
    const value = check();
    if (value) return value;
    if (Date.now() > deadline) {
      const shot = screenshot('hangul-timeout.png');
      throw new Error(`timed out waiting for ${what} (screen: ${shot})`);
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

const readOr = (file, fallback = '') => (existsSync(file) ? readFileSync(file, 'utf8') : fallback);

function screenshot(name) {
  mkdirSync(output, { recursive: true });
  const file = path.join(output, name);
  run('import', ['-window', 'root', file]);
  return file;
}

/** Pixels of `colour` on the screen now (ImageMagick, as the window test does). */
function pixelsOf(colour, fuzz = '6%') {
  const file = screenshot('hangul-probe.png');
  return Number(run('convert', [file, '-fuzz', fuzz, '-fill', 'black', '+opaque', colour, '-fill', 'white', '-opaque', colour,
    '-format', '%[fx:int(mean*w*h)]', 'info:']));
}

/** X key events, one after another, to the focused window; names as xdotool knows them. */
function keys(...names) {
  run('xdotool', ['key', '--clearmodifiers', '--delay', '150', ...names.flatMap((n) => n.split(' '))]);
}

describe('Hangul through ibus in the window', () => {
  let ibus;
  let editor;

  before(async () => {
    // The input method: the daemon on this session's bus, the Hangul engine chosen, in Hangul
    // mode from the start (and the 한/영 key still switches).
    ibus = spawn('ibus-daemon', ['--replace', '--xim', '--panel=disable'], { stdio: 'ignore' });
    await eventually(() => spawnSync('ibus', ['engine', 'hangul']).status === 0 && run('ibus', ['engine']) === 'hangul', 15000,
      'ibus to take the Hangul engine');

    const env = { LOCALAPPDATA: home, USERPROFILE: home };
    run(editorPath, ['invoke', 'workspace', 'createProject', JSON.stringify({ name: 'ime', slug: 'ime', template: 'web-static' })], env);

    editor = spawn(editorPath, [], {
      stdio: ['ignore', 'inherit', 'inherit'],
      env: { ...process.env, ...env, GTK_IM_MODULE: 'ibus', XMODIFIERS: '@im=ibus' },
    });
    const window = await eventually(() => {
      const found = spawnSync('xdotool', ['search', '--onlyvisible', '--name', '타벨룬드 에디터'], { encoding: 'utf8' });
      return found.status === 0 && found.stdout.trim().split('\n')[0];
    }, 60000, 'the window');
    // No window manager on the virtual display: give the window the keyboard directly.
    run('xdotool', ['windowfocus', '--sync', window]);
    // The window opens larger than the virtual screen; fit it so the screenshots show everything.
    run('xdotool', ['windowsize', '--sync', window, '1280', '800']);
    // The interface has drawn its projects screen: the blue of the "새 프로젝트" button.
    await eventually(() => pixelsOf('#2f6fed') > 500, 60000, 'the projects screen');
  });

  after(() => {
    editor?.kill('SIGTERM');
    ibus?.kill('SIGTERM');
  });

  it('composes Hangul in the chat box, the new-project dialog and the code editor', async () => {
    // Chat: Tab past the skip link and the title bar's four buttons (the teacher's sign-in and
    // the three window buttons) to the sidebar's "AI 도우미"; then past the rest of the sidebar
    // (5), the project choice, the agent choice and the two remote-agent fields to the box.
    // Enter sends.
    keys(...tabs(8), 'Return');
    keys(...tabs(10));
    keys('Hangul', KEYS.안녕, 'Return');
    const history = path.join(appData, 'sessions', 'terminal-session.jsonl');
    await eventually(() => readOr(history).includes('"sender":"agent"'), 20000, 'the chat answer');
    screenshot('hangul-chat.png');
    const sent = readOr(history).split('\n').filter(Boolean).map((line) => JSON.parse(line)).find((m) => m.sender === 'user');
    assert.equal(sent.content, '안녕', 'the composed syllables reached the chat, and Enter sent them');

    // Dialog: back to the sidebar's "프로젝트" (past the answer's 거절/실행, the four fields
    // before the box and eight sidebar buttons), then forward past the rest of the sidebar to
    // "새 프로젝트"; the name field has the focus; Enter creates.
    keys('Hangul'); // Latin while moving around
    keys(...tabs(14, 'shift+Tab'), 'Return');
    keys(...tabs(8), 'Return');
    keys('Hangul', KEYS.수업, 'Return');
    const projects = path.join(appData, 'projects.json');
    await eventually(() => readOr(projects).includes('"name": "수업"') || readOr(projects).includes('"name":"수업"'), 20000,
      'the project named in Hangul');
    screenshot('hangul-dialog.png');

    // Editor: the new project is open with the focus on its name; Tab past the three file
    // buttons into the tree, down to index.html, Enter opens it, Tab enters the editor.
    // The engine stays in Hangul mode: the 한/영 key only reaches it in a text field, and the
    // tree and its keys do not go through the input method.
    // The tree has arrived: the yellow of its file icons.
    await eventually(() => pixelsOf('#c99400') > 40, 20000, 'the file tree');
    // The dialog's default template lists assets/, sdk/, AGENTS.md, app.js, edu-spec.json, then index.html.
    keys(...tabs(4), ...tabs(5, 'Down'), 'Return');
    // CodeMirror has drawn the file: its active line's number cell (a colour of its own).
    await eventually(() => pixelsOf('#e6ebf5', '1%') > 200, 20000, 'the code editor');
    // Symbols pass through the Hangul engine unchanged; 한/영 at the end goes back to Latin.
    keys('Tab', 'ctrl+End', 'Return', 'less exclam minus minus space');
    keys(KEYS.한글, 'space', 'minus minus greater', 'Hangul', 'ctrl+s');
    const slug = JSON.parse(readOr(projects, '[]')).find((p) => p.name === '수업')?.slug;
    const file = path.join(home, 'TavelundProjects', slug ?? 'missing', 'index.html');
    await eventually(() => readOr(file).endsWith('<!-- 한글 -->'), 20000, `index.html to end with the composed text: ${JSON.stringify(readOr(file).slice(-40))}`);
    screenshot('hangul-editor.png');
  });
});
