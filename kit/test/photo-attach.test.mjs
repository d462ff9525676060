import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowser } from './support/harness.mjs';

const env = useBrowser();

// A PNG made in the page, so the test needs no binary fixture.
async function makePng(page, width, height) {
  const base64 = await page.evaluate(async ([w, h]) => {
    const canvas = new OffscreenCanvas(w, h);
    const context = canvas.getContext('2d');
    context.fillStyle = '#3451b2';
    context.fillRect(0, 0, w, h);
    context.fillStyle = '#f59e0b';
    context.fillRect(w / 4, h / 4, w / 2, h / 2);
    const bytes = new Uint8Array(await (await canvas.convertToBlob({ type: 'image/png' })).arrayBuffer());
    let text = '';
    for (const b of bytes) text += String.fromCharCode(b);
    return btoa(text);
  }, [width, height]);
  return Buffer.from(base64, 'base64');
}

const cases = [
  { name: 'a landscape photo larger than 1200 px is scaled to 1200 wide', size: [2400, 1600], expect: [1200, 800] },
  { name: 'a portrait photo larger than 1200 px is scaled to 1200 high', size: [900, 1800], expect: [600, 1200] },
  { name: 'a small photo is not enlarged', size: [640, 480], expect: [640, 480] }
];

for (const { name, size, expect } of cases) {
  test(name, async () => {
    const page = await env.open('/gallery.html');
    const photo = page.locator('#photo-demo');
    const attached = page.evaluate(() => new Promise((resolve) => {
      document.getElementById('photo-demo').addEventListener('edu-photo-attach', (event) => {
        const { name: fileName, type, width, height, size: bytes, originalWidth, originalHeight } = event.detail;
        resolve({ fileName, type, width, height, bytes, originalWidth, originalHeight, isBlob: event.detail.blob instanceof Blob });
      }, { once: true });
    }));
    await photo.locator('input[type=file]').setInputFiles({ name: '관찰사진.png', mimeType: 'image/png', buffer: await makePng(page, ...size) });
    const detail = await attached;
    assert.deepEqual([detail.width, detail.height], expect);
    assert.deepEqual([detail.originalWidth, detail.originalHeight], size);
    assert.equal(detail.type, 'image/jpeg');
    assert.equal(detail.fileName, '관찰사진.jpg');
    assert.ok(detail.isBlob && detail.bytes > 0);
    const preview = photo.getByRole('img', { name: '첨부한 사진 미리보기' });
    assert.equal(await preview.evaluate((img) => img.decode().then(() => img.naturalWidth)), expect[0]);
    assert.equal(await photo.getByRole('status').textContent(), '사진을 첨부했어요.');

    await photo.getByRole('button', { name: '사진 지우기' }).click();
    assert.equal(await photo.evaluate((el) => el.toAttachment()), null);
    assert.equal(await preview.isVisible(), false);
    await page.context().close();
  });
}

test('a file that is not an image is refused with a message and no event', async () => {
  const page = await env.open('/gallery.html');
  const photo = page.locator('#photo-demo');
  await page.evaluate(() => {
    window.attached = 0;
    document.getElementById('photo-demo').addEventListener('edu-photo-attach', () => window.attached++);
  });
  await photo.locator('input[type=file]').setInputFiles({ name: '메모.txt', mimeType: 'text/plain', buffer: Buffer.from('hello') });
  assert.equal(await photo.getByRole('status').textContent(), '사진(이미지) 파일만 첨부할 수 있어요.');
  assert.equal(await page.evaluate(() => window.attached), 0);
  await page.context().close();
});
