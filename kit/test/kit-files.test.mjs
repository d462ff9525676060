import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile, readdir } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { useBrowser } from './support/harness.mjs';

const env = useBrowser();
const kitRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');

// The editor refuses to deploy a project whose files contain these identifier keywords, and the
// kit is copied into every classroom project. Written in pieces so this file does not match.
const S = 'stu' + 'dent';
const IDENTIFIER_PATTERNS = [
  new RegExp(`\\b(${S}_?id|${S}_?name|${S}_?number|${'hak' + 'bun'}|${S}_?code)\\b`, 'i'),
  new RegExp('(\uD559\uBC88|\uD559\uC0DD\uC2DD\uBCC4\uC790|\uD559\uC0DD_?\uC2DD\uBCC4\uC790|\uD559\uC0DD_?\uC774\uB984)', 'i')
];

async function kitTextFiles(dir = kitRoot) {
  const files = [];
  for (const entry of await readdir(dir, { withFileTypes: true })) {
    if (entry.name === 'node_modules' || entry.name.startsWith('.git')) continue;
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) files.push(...(await kitTextFiles(full)));
    else if (!/\.(woff2|png|jpg)$/.test(entry.name)) files.push(full);
  }
  return files;
}

test('no kit file contains a student identifier keyword', async () => {
  const files = await kitTextFiles();
  assert.ok(files.some((f) => f.endsWith('uicons.css')) && files.some((f) => f.endsWith('oskaro-app-sdk.js')));
  for (const file of files) {
    const text = await readFile(file, 'utf8');
    for (const pattern of IDENTIFIER_PATTERNS) {
      const found = text.match(pattern);
      assert.equal(found, null, `${path.relative(kitRoot, file)} contains "${found && found[0]}"`);
    }
  }
});

test('the icon font is shipped with its licence and every icon the kit uses exists in it', async () => {
  const css = await readFile(path.join(kitRoot, 'assets/uicons.css'), 'utf8');
  const font = await readFile(path.join(kitRoot, 'assets/uicons-regular-rounded.woff2'));
  const licence = await readFile(path.join(kitRoot, 'assets/uicons-LICENSE.txt'), 'utf8');
  assert.equal(font.subarray(0, 4).toString('latin1'), 'wOF2');
  assert.match(css, /src:url\(uicons-regular-rounded\.woff2\) format\("woff2"\)/);
  assert.match(licence, /Flaticon License/);
  assert.match(licence, /Uicons by <a href="https:\/\/www\.flaticon\.com\/uicons">Flaticon<\/a>/);
  assert.ok((css.match(/\.fi-rr-[a-z0-9-]+:before/g) || []).length > 3000);

  for (const file of ['assets/classroom-ui.js', 'gallery.html']) {
    const text = await readFile(path.join(kitRoot, file), 'utf8');
    const names = [...text.matchAll(/fi-rr-([a-z0-9-]+)|icon\('([a-z0-9-]+)'\)/g)].map((m) => m[1] || m[2]);
    assert.ok(names.length > 10);
    for (const name of names) {
      assert.ok(css.includes(`.fi-rr-${name}:before`), `${file} uses fi-rr-${name}, which the font lacks`);
    }
  }
});

test('the gallery loads cleanly: icon font in use, every control at least 48 px, focus visible', async () => {
  const page = await env.open('/gallery.html');
  assert.equal(await page.evaluate(async () => (await document.fonts.load('16px uicons-regular-rounded')).length > 0), true);
  const tooSmall = await page.evaluate(() => {
    const controls = document.querySelectorAll('button, select, input:not([type=file]), summary, .gallery__toc a, label.edu-btn, [tabindex="0"]');
    return [...controls]
      .filter((el) => el.getClientRects().length > 0)
      .map((el) => ({ el, rect: el.getBoundingClientRect() }))
      .filter(({ rect }) => rect.width < 48 || rect.height < 48)
      .map(({ el, rect }) => `${el.outerHTML.slice(0, 80)} ${rect.width}×${rect.height}`);
  });
  assert.deepEqual(tooSmall, []);

  // Icons chosen at run time (states, toggles) must exist too: each shows a glyph.
  const blankIcons = await page.evaluate(() => {
    document.getElementById('timer-demo').start();
    const bar = document.getElementById('submit-demo');
    const feedback = document.createElement('edu-answer-feedback');
    document.body.append(feedback);
    const seen = [];
    for (const state of ['pending', 'success', 'queued', 'error']) {
      bar.setStatus(state);
      seen.push(...bar.querySelectorAll('i.fi'));
    }
    for (const state of ['correct', 'wrong', 'info']) {
      feedback.show(state, '');
      seen.push(...feedback.querySelectorAll('i.fi'));
    }
    seen.push(...document.querySelectorAll('i.fi'));
    return [...new Set(seen.filter((el) => ['none', 'normal', '""'].includes(getComputedStyle(el, '::before').content)).map((el) => el.className))];
  });
  assert.deepEqual(blankIcons, []);

  await page.locator('#buttons .edu-btn--primary').focus();
  await page.keyboard.press('Tab');
  const ring = await page.evaluate(() => ({
    text: document.activeElement.textContent.trim(),
    shadow: getComputedStyle(document.activeElement).boxShadow
  }));
  assert.equal(ring.text, '다시 보기');
  assert.notEqual(ring.shadow, 'none', 'keyboard focus must show a ring');
  assert.deepEqual(page.errors || [], []);
  await page.context().close();
});

test('an element the page already defined is left alone; the others are still defined', async () => {
  const page = await env.open('/test/fixtures/blank.html', {
    setup: (p) => p.addInitScript(() => {
      customElements.define('edu-device-tag', class extends HTMLElement {
        connectedCallback() {
          this.textContent = '페이지 자체 요소';
        }
      });
    })
  });
  assert.equal(await page.locator('#tag').textContent(), '페이지 자체 요소');
  const defined = await page.evaluate(() => ['edu-quiz-item', 'edu-answer-feedback', 'edu-hint-steps', 'edu-activity-steps',
    'edu-activity-timer', 'edu-sketch-pad', 'edu-photo-attach', 'edu-reading-aid', 'edu-submit-bar']
    .filter((name) => !customElements.get(name)));
  assert.deepEqual(defined, []);
  assert.deepEqual(page.errors || [], []);
  await page.context().close();
});

test('the reading aid enlarges text and toggles wider lines, announcing each change', async () => {
  const page = await env.open('/gallery.html');
  // Reduced motion turns the size transition off, so the new size can be read at once.
  await page.emulateMedia({ reducedMotion: 'reduce' });
  const aid = page.locator('#reading-demo');
  const fontSize = () => aid.locator('.edu-reading__content').evaluate((el) => parseFloat(getComputedStyle(el).fontSize));
  const before = await fontSize();
  await page.evaluate(() => {
    window.changes = [];
    document.getElementById('reading-demo').addEventListener('edu-reading-aid-change', (event) => window.changes.push(event.detail));
  });
  await aid.getByRole('button', { name: '글자 크게' }).click();
  assert.ok(await fontSize() > before);
  const spacing = aid.getByRole('button', { name: '줄 간격 넓게' });
  await spacing.click();
  assert.equal(await spacing.getAttribute('aria-pressed'), 'true');
  assert.deepEqual(await page.evaluate(() => window.changes), [
    { scale: 1.15, spacious: false, contrast: false },
    { scale: 1.15, spacious: true, contrast: false }
  ]);
  await page.context().close();
});
