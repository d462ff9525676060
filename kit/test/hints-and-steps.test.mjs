import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowser } from './support/harness.mjs';

const env = useBrowser();

test('hints are revealed one at a time, each with an event, until none are left', async () => {
  const page = await env.open('/gallery.html');
  const hints = page.locator('#hint-demo');
  await page.evaluate(() => {
    window.reveals = [];
    document.getElementById('hint-demo').addEventListener('edu-hint-reveal', (event) => window.reveals.push(event.detail));
  });
  const visible = () => hints.locator('.edu-hints__item:visible').count();
  assert.equal(await visible(), 0);
  await hints.getByRole('button', { name: '힌트 보기 (1/3)' }).click();
  assert.equal(await visible(), 1);
  await hints.getByRole('button', { name: '다음 힌트 보기 (2/3)' }).click();
  assert.equal(await visible(), 2);
  await hints.getByRole('button', { name: '다음 힌트 보기 (3/3)' }).press('Enter');
  assert.equal(await visible(), 3);
  const done = hints.getByRole('button', { name: '힌트를 모두 확인했어요' });
  assert.equal(await done.isDisabled(), true);
  const reveals = await page.evaluate(() => window.reveals);
  assert.deepEqual(reveals.map((r) => [r.index, r.total]), [[1, 3], [2, 3], [3, 3]]);
  assert.equal(reveals[2].text, '그 물질의 이름은 ‘엽록소’예요.');
  await page.context().close();
});

test('activity steps move with the buttons and by jumping, marking the current step', async () => {
  const page = await env.open('/gallery.html');
  const steps = page.locator('#steps-demo');
  await page.evaluate(() => {
    window.changes = [];
    document.getElementById('steps-demo').addEventListener('edu-step-change', (event) => window.changes.push(event.detail));
  });
  const current = () => steps.locator('[aria-current="step"]').textContent();
  assert.equal(await current(), '1도입: 생각 열기');
  assert.equal(await steps.getByRole('button', { name: '이전 단계' }).isDisabled(), true);
  await steps.getByRole('button', { name: '다음 단계' }).click();
  assert.equal(await current(), '2활동: 퀴즈 & 탐구');
  await steps.getByRole('button', { name: /정리: 배움 확인/ }).click();
  assert.equal(await current(), '3정리: 배움 확인');
  assert.equal(await steps.getByRole('button', { name: '다음 단계' }).isDisabled(), true);
  assert.equal(await steps.getAttribute('current'), '3');
  // Setting the attribute from the page's own script moves the bar too.
  await steps.evaluate((el) => el.setAttribute('current', '1'));
  assert.equal(await current(), '1도입: 생각 열기');
  const changes = await page.evaluate(() => window.changes);
  assert.deepEqual(changes.map((c) => [c.previous, c.index, c.step]), [[0, 1, 2], [1, 2, 3], [2, 0, 1]]);
  assert.equal(changes[1].label, '정리: 배움 확인');
  await page.context().close();
});
