import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowser } from './support/harness.mjs';

const env = useBrowser();

// Counts non-white pixels in a square of the canvas around (x, y), in canvas pixels.
function inkAround(pad, x, y, radius = 6) {
  return pad.evaluate((el, [cx, cy, r]) => {
    const data = el.canvas.getContext('2d').getImageData(cx - r, cy - r, r * 2, r * 2).data;
    let ink = 0;
    for (let i = 0; i < data.length; i += 4) if (data[i] < 200 || data[i + 1] < 200 || data[i + 2] < 200) ink++;
    return ink;
  }, [x, y, radius]);
}

test('drawing with the pointer lands where it was drawn, and clearing wipes it', async () => {
  const page = await env.open('/gallery.html');
  const pad = page.locator('#sketch-demo');
  await page.evaluate(() => {
    window.changes = [];
    document.getElementById('sketch-demo').addEventListener('edu-drawing-change', (event) => window.changes.push(event.detail));
  });
  const canvas = pad.locator('canvas');
  await canvas.scrollIntoViewIfNeeded();
  const box = await canvas.boundingBox();
  assert.ok(box.width > 500, 'the canvas is scaled up on screen, so pointer positions must be mapped');
  // A horizontal stroke through the middle of the displayed canvas.
  await page.mouse.move(box.x + box.width * 0.25, box.y + box.height / 2);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width * 0.75, box.y + box.height / 2, { steps: 8 });
  await page.mouse.up();

  assert.ok(await inkAround(pad, 250, 160) > 0, 'ink at the middle of the 500 × 320 picture');
  assert.equal(await inkAround(pad, 250, 40), 0, 'nothing far above the stroke');
  assert.deepEqual(await page.evaluate(() => window.changes), [{ empty: false, strokes: 1 }]);

  const clear = pad.getByRole('button', { name: '모두 지우기' });
  await clear.click();
  assert.equal(await inkAround(pad, 250, 160), 0);
  assert.equal(await pad.evaluate((el) => el.isEmpty), true);
  assert.deepEqual((await page.evaluate(() => window.changes)).at(-1), { empty: true, strokes: 0 });
  assert.equal(await clear.isDisabled(), true);
  await page.context().close();
});

test('the pad can be drawn on with arrow keys and undone stroke by stroke', async () => {
  const page = await env.open('/gallery.html');
  const pad = page.locator('#sketch-demo');
  await pad.locator('canvas').focus();
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('ArrowRight');
  assert.equal(await pad.evaluate((el) => el.strokes), 2);
  assert.ok(await inkAround(pad, 262, 160, 4) > 0);
  await pad.getByRole('button', { name: '되돌리기' }).click();
  await pad.getByRole('button', { name: '되돌리기' }).click();
  assert.equal(await pad.evaluate((el) => el.isEmpty), true);
  assert.equal(await inkAround(pad, 262, 160, 4), 0);
  await page.context().close();
});

test('an exported sketch is a JPEG on white, not on black', async () => {
  const page = await env.open('/gallery.html');
  const corner = await page.evaluate(async () => {
    const pad = document.getElementById('sketch-demo');
    const image = await createImageBitmap(await pad.toBlob('image/jpeg', 0.75));
    const canvas = new OffscreenCanvas(image.width, image.height);
    const context = canvas.getContext('2d');
    context.drawImage(image, 0, 0);
    return [image.width, image.height, ...context.getImageData(2, 2, 1, 1).data.slice(0, 3)];
  });
  assert.equal(corner[0], 500);
  assert.equal(corner[1], 320);
  assert.ok(corner.slice(2).every((v) => v > 240), `corner should be white, got ${corner.slice(2)}`);
  await page.context().close();
});
