import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowser } from './support/harness.mjs';

const env = useBrowser();
const STORED = 'anon-stored-k9q2';

const storeKey = (page) => page.addInitScript((key) => localStorage.setItem('oskaro_student_key', key), STORED);

const precedence = [
  { query: '?studentKey=anon-q1-aaaa&student_key=anon-q2-bbbb&key=anon-q3-cccc', stored: true, expect: 'anon-q1-aaaa' },
  { query: '?student_key=anon-q2-bbbb&key=anon-q3-cccc', stored: true, expect: 'anon-q2-bbbb' },
  { query: '?key=anon-q3-cccc', stored: true, expect: 'anon-q3-cccc' },
  { query: '', stored: true, expect: STORED }
];

for (const { query, stored, expect } of precedence) {
  test(`student key from "${query || 'storage'}" is ${expect}, and the device tag shows its last four characters`, async () => {
    const page = await env.open(`/test/fixtures/blank.html${query}`, { setup: stored ? storeKey : undefined });
    assert.equal(await page.evaluate(() => Oskaro.getStudentKey()), expect);
    assert.equal(await page.evaluate(() => OskaroSDK.getDeviceLabel()), `기기-${expect.slice(-4)}`);
    assert.equal(await page.locator('#tag').textContent(), `기기-${expect.slice(-4)}`);
    assert.equal(await page.evaluate(() => localStorage.getItem('oskaro_student_key')), STORED, 'a key from the address is not stored');
    await page.context().close();
  });
}

test('without any key a new anonymous key is made once, stored and kept', async () => {
  const page = await env.open('/test/fixtures/blank.html');
  const first = await page.evaluate(() => Oskaro.getStudentKey());
  assert.match(first, /^anon-[0-9a-z]+-[0-9a-z]{4}$/);
  assert.equal(await page.evaluate(() => localStorage.getItem('oskaro_student_key')), first);
  await page.reload();
  assert.equal(await page.evaluate(() => Oskaro.getStudentKey()), first);
  assert.equal(await page.locator('#tag').textContent(), `기기-${first.slice(-4)}`);
  await page.context().close();
});

test('a device tag given a key attribute shows that key, and follows it when it changes', async () => {
  const page = await env.open('/gallery.html');
  const tag = page.locator('#device edu-device-tag');
  assert.equal(await tag.textContent(), '기기-7f3a');
  assert.match(await tag.getAttribute('aria-label'), /익명 기기 표시 기기-7f3a/);
  await tag.evaluate((el) => el.setAttribute('key', 'anon-zz-q1w2'));
  assert.equal(await tag.textContent(), '기기-q1w2');
  await page.context().close();
});
