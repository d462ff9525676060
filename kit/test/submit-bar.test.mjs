import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowser } from './support/harness.mjs';

const env = useBrowser();

test('the gallery submit bar asks once, shows the queued message and counts the kept work', async () => {
  // The gallery knows no hub and no material, so its submission is kept on the device.
  const page = await env.open('/gallery.html');
  const bar = page.locator('#submit-demo');
  await page.evaluate(() => {
    window.requests = 0;
    document.getElementById('submit-demo').addEventListener('edu-submit-request', () => window.requests++);
  });
  const queued = page.evaluate(() => new Promise((resolve) => {
    window.addEventListener('oskaro:queue-changed', (event) => resolve(event.detail.size), { once: true });
  }));
  await bar.getByRole('button', { name: '선생님께 학습지 제출하기' }).dblclick();
  assert.equal(await queued, 1);
  assert.equal(await page.evaluate(() => window.requests), 1, 'a second tap while sending is ignored');
  const status = bar.getByRole('status');
  await status.filter({ hasText: '임시 보관되었습니다' }).waitFor();
  assert.equal(await bar.getAttribute('data-state'), 'queued');
  await bar.getByText('기기에 보관된 제출 1건').waitFor();
  assert.equal(await bar.getByRole('button', { name: '선생님께 학습지 제출하기' }).isEnabled(), true);

  await bar.getByRole('button', { name: '지금 다시 보내기' }).click();
  await status.filter({ hasText: '아직 연결되지 않았어요' }).waitFor();
  assert.equal(await page.evaluate(() => Oskaro.getQueueSize()), 1);
  await page.context().close();
});

test('a page can cancel the submit request and set each status itself', async () => {
  const page = await env.open('/gallery.html');
  const states = await page.evaluate(() => {
    const bar = document.getElementById('submit-demo');
    const clone = document.createElement('edu-submit-bar');
    document.body.append(clone);
    clone.addEventListener('edu-submit-request', (event) => event.preventDefault());
    const accepted = clone.requestSubmit();
    const texts = {};
    for (const state of ['pending', 'success', 'error']) {
      clone.setStatus(state);
      texts[state] = [clone.querySelector('[role=status]').textContent.trim(), clone.querySelector('.edu-submit-bar__button').disabled];
    }
    return { accepted, texts, label: clone.querySelector('.edu-submit-bar__button').textContent, original: bar.querySelector('.edu-submit-bar__button').textContent };
  });
  assert.equal(states.accepted, false);
  assert.deepEqual(states.texts, {
    pending: ['제출하는 중이에요…', true],
    success: ['선생님께 제출되었습니다.', false],
    error: ['제출하지 못했어요. 잠시 후 다시 시도해 주세요.', false]
  });
  assert.equal(states.label, '선생님께 제출하기');
  assert.equal(states.original, '선생님께 학습지 제출하기');
  await page.context().close();
});
