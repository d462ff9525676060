import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowser } from './support/harness.mjs';

const env = useBrowser();

test('timer counts down, pauses, and fires edu-time-up once at zero', async () => {
  const page = await env.open('/gallery.html', { setup: (p) => p.clock.install() });
  const timer = page.locator('#timer-demo');
  const display = timer.getByRole('timer');
  await page.evaluate(() => {
    window.timeUps = [];
    document.getElementById('timer-demo').addEventListener('edu-time-up', (event) => window.timeUps.push(event.detail));
  });
  assert.equal(await display.textContent(), '05:00');
  await timer.getByRole('button', { name: '시작' }).click();
  await page.clock.runFor(61_000);
  assert.equal(await display.textContent(), '03:59');

  await timer.getByRole('button', { name: '일시정지' }).click();
  await page.clock.runFor(30_000);
  assert.equal(await display.textContent(), '03:59', 'paused time does not count');

  await timer.getByRole('button', { name: '시작' }).click();
  await page.clock.runFor(238_000);
  assert.equal(await display.textContent(), '00:01');
  assert.deepEqual(await page.evaluate(() => window.timeUps), []);
  await page.clock.runFor(1_500);
  assert.equal(await display.textContent(), '00:00');
  assert.deepEqual(await page.evaluate(() => window.timeUps), [{ seconds: 300 }]);
  assert.equal(await timer.getByRole('status').textContent(), '시간이 다 되었어요!');
  await page.clock.runFor(5_000);
  assert.equal((await page.evaluate(() => window.timeUps)).length, 1);

  await timer.getByRole('button', { name: '다시 설정' }).click();
  assert.equal(await display.textContent(), '05:00');
  await page.context().close();
});
