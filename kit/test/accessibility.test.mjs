import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { useBrowser } from './support/harness.mjs';

const env = useBrowser();
const kitRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const outputDir = path.join(kitRoot, 'test-output');
const axePath = createRequire(import.meta.url).resolve('axe-core/axe.min.js');

// WCAG 2.1 A and AA with axe's best practices. The label-in-name rule is still marked
// experimental in axe, so it is switched on by hand: names that leave out the visible text are
// exactly what a voice-control user trips over.
async function audit(page) {
  await page.addScriptTag({ path: axePath });
  const violations = await page.evaluate(async () => (await window.axe.run(document, {
    runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'best-practice'] },
    rules: { 'label-content-name-mismatch': { enabled: true } }
  })).violations.map((v) => ({ id: v.id, impact: v.impact, targets: v.nodes.map((n) => n.target.join(' ')) })));
  return violations.filter((v) => v.impact === 'critical' || v.impact === 'serious');
}

test('the gallery as it loads and with every markup sample open has no serious accessibility fault', async () => {
  const page = await env.open('/gallery.html');
  assert.deepEqual(await audit(page), []);

  await page.locator('details summary').first().waitFor();
  for (const summary of await page.locator('details > summary').all()) await summary.click();
  assert.deepEqual(await audit(page), []);

  // A sample that scrolls sideways can be reached and scrolled from the keyboard.
  const sample = page.getByRole('region', { name: '읽기 도우미 마크업' });
  await page.locator('#reading details > summary').focus();
  await page.keyboard.press('Tab');
  assert.equal(await sample.evaluate((el) => el === document.activeElement), true);
  assert.ok(await sample.evaluate((el) => el.scrollWidth > el.clientWidth), 'the sample is wide enough to scroll');
  await page.keyboard.press('ArrowRight');
  await page.waitForFunction(() => document.activeElement.scrollLeft > 0);
  assert.notEqual(await sample.evaluate((el) => getComputedStyle(el).boxShadow), 'none', 'keyboard focus must show a ring');

  await mkdir(outputDir, { recursive: true });
  await page.evaluate(() => window.scrollTo(0, 0));
  await page.screenshot({ path: path.join(outputDir, 'gallery.png'), fullPage: true });
  assert.deepEqual(page.errors || [], []);
  await page.context().close();
});

test('the gallery after a student has used every element has no serious accessibility fault', async () => {
  const page = await env.open('/gallery.html');
  await page.emulateMedia({ reducedMotion: 'reduce' });
  await page.locator('#quiz-multiple-demo').getByRole('radio', { name: '호흡' }).click();
  await page.locator('#quiz-ox-demo').getByRole('radio', { name: /^O/ }).click();
  const short = page.locator('#quiz-short-demo');
  await short.getByLabel('나의 답').fill('부산');
  await short.getByRole('button', { name: '확인하기' }).click();
  await page.locator('#quiz-ordering-demo').getByRole('button', { name: '순서 확인하기' }).click();
  await page.locator('#hint-demo').getByRole('button', { name: '힌트 보기 (1/3)' }).click();
  await page.locator('#steps-demo').getByRole('button', { name: '다음 단계' }).click();
  await page.evaluate(() => document.getElementById('timer-demo').start());

  // The size buttons are named by what they show, then by what they do.
  const aid = page.locator('#reading-demo');
  await aid.getByRole('button', { name: '가+ 글자 크게', exact: true }).click();
  await aid.getByRole('button', { name: '가- 글자 작게', exact: true }).click();
  await aid.getByRole('button', { name: '선명하게 보기' }).click();
  await aid.getByRole('button', { name: '줄 간격 넓게' }).click();

  const pad = page.locator('#sketch-demo canvas');
  await pad.scrollIntoViewIfNeeded();
  const box = await pad.boundingBox();
  await page.mouse.move(box.x + 40, box.y + 40);
  await page.mouse.down();
  await page.mouse.move(box.x + 200, box.y + 120, { steps: 5 });
  await page.mouse.up();
  assert.equal(await page.locator('#sketch-demo').evaluate((el) => el.isEmpty), false);

  const bar = page.locator('#submit-demo');
  await bar.getByRole('button', { name: '선생님께 학습지 제출하기' }).click();
  await bar.getByText('기기에 보관된 제출 1건').waitFor();
  for (const state of ['queued', 'success', 'error', 'pending']) {
    await bar.evaluate((el, s) => el.setStatus(s), state);
    assert.deepEqual(await audit(page), [], `submit bar ${state}`);
  }
  await bar.evaluate((el) => el.setStatus('queued'));
  await mkdir(outputDir, { recursive: true });
  await page.screenshot({ path: path.join(outputDir, 'gallery-in-use.png'), fullPage: true });
  assert.deepEqual(page.errors || [], []);
  await page.context().close();
});
