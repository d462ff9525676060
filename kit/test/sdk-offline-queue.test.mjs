import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowser } from './support/harness.mjs';
import { startServer } from '../scripts/serve.mjs';

const env = useBrowser();
const QUEUED_MESSAGE = '네트워크 불안정으로 인해 기기에 안전하게 임시 보관되었습니다. 연결 시 자동 전송됩니다.';
let hub;
let unreachableOrigin;

before(async () => {
  hub = await startServer({ serveFiles: false });
  const closed = await startServer({ serveFiles: false });
  unreachableOrigin = closed.origin;
  await closed.close();
});
after(() => hub.close());

async function hubCount(count) {
  while (hub.received.length < count) await hub.nextSubmission();
}

// Records every queue event from the first script on, and can wait for one of a given size.
function recordQueueEvents(page) {
  return page.addInitScript(() => {
    window.queueSizes = [];
    window.addEventListener('oskaro:queue-changed', (event) => window.queueSizes.push(event.detail.size));
  });
}

const waitForQueueSize = (page, size) => page.evaluate((wanted) => new Promise((resolve) => {
  if (window.queueSizes.at(-1) === wanted) return resolve();
  window.addEventListener('oskaro:queue-changed', function listener(event) {
    if (event.detail.size !== wanted) return;
    window.removeEventListener('oskaro:queue-changed', listener);
    resolve();
  });
}), size);

const storedQueue = (page) => page.evaluate(async () => {
  const fallback = JSON.parse(localStorage.getItem('oskaro_submission_queue_fallback') || '[]');
  if (!window.indexedDB) return { indexeddb: null, fallback: fallback.length };
  const db = await new Promise((resolve, reject) => {
    const request = indexedDB.open('oskaro_offline_db');
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
  const count = await new Promise((resolve) => {
    const request = db.transaction('submission_queue').objectStore('submission_queue').count();
    request.onsuccess = () => resolve(request.result);
  });
  db.close();
  return { indexeddb: count, fallback: fallback.length };
});

const withoutIndexedDb = (page) => page.addInitScript(() => {
  Object.defineProperty(window, 'indexedDB', { value: undefined, configurable: true });
});

for (const storage of ['indexeddb', 'localStorage']) {
  test(`with no route reachable work is kept in ${storage}; init sends it 1.5 s after the hub is back`, async () => {
    hub.received.length = 0;
    hub.setAvailable(false);
    const page = await env.open('/test/fixtures/blank.html', {
      setup: async (p) => {
        await p.clock.install();
        await recordQueueEvents(p);
        if (storage === 'localStorage') await withoutIndexedDb(p);
      }
    });
    const options = { hub: hub.origin, materialId: 'M-1', cloudBaseUrl: unreachableOrigin };
    const results = await page.evaluate(async (init) => {
      Oskaro.init(init);
      return [await Oskaro.submit({ comment: '첫째' }), await Oskaro.submit({ comment: '둘째' })];
    }, options);
    for (const result of results) {
      assert.equal(result.queued, true);
      assert.equal(result.success, false);
      assert.equal(result.message, QUEUED_MESSAGE);
      assert.equal(result.storage, storage);
    }
    assert.deepEqual(await page.evaluate(() => window.queueSizes), [1, 2]);
    assert.deepEqual(await storedQueue(page), storage === 'indexeddb' ? { indexeddb: 2, fallback: 0 } : { indexeddb: null, fallback: 2 });
    assert.equal(hub.received.length, 0);

    hub.setAvailable(true);
    await page.reload();
    await page.evaluate((init) => Oskaro.init(init), options);
    await page.clock.runFor(1_400);
    assert.equal(await page.evaluate(() => window.queueSizes.length), 0, 'nothing is retried before 1.5 s');
    await page.clock.runFor(100);
    await hubCount(2);
    await waitForQueueSize(page, 0);
    assert.deepEqual(hub.received.map((r) => r.body.comment), ['첫째', '둘째']);
    assert.deepEqual(await storedQueue(page), storage === 'indexeddb' ? { indexeddb: 0, fallback: 0 } : { indexeddb: null, fallback: 0 });
    await page.context().close();
  });
}

test('a submission still failing on retry stays queued', async () => {
  hub.received.length = 0;
  hub.setAvailable(false);
  const page = await env.open('/test/fixtures/blank.html', { setup: recordQueueEvents });
  await page.evaluate((hubOrigin) => {
    Oskaro.init({ hub: hubOrigin });
    return Oskaro.submit({ comment: '보관' });
  }, hub.origin);
  assert.deepEqual(await page.evaluate(() => Oskaro.flushQueue()), { sent: 0, remaining: 1 });
  assert.equal(await page.evaluate(() => Oskaro.getQueueSize()), 1);
  await page.context().close();
});

test('the kit queue functions and the SDK share one queue', async () => {
  hub.received.length = 0;
  hub.setAvailable(true);
  const page = await env.open('/test/fixtures/blank.html', { setup: recordQueueEvents });
  const listed = await page.evaluate(async () => {
    await OskaroClassroomUI.enqueueSubmission({ appId: 'kit-made', studentKey: 'anon-x-0001', materialId: '', comment: '키트가 보관' });
    return (await OskaroClassroomUI.listQueuedSubmissions()).map((r) => [r.storage, r.submission.comment]);
  });
  assert.deepEqual(listed, [['indexeddb', '키트가 보관']]);
  assert.equal(await page.evaluate(() => Oskaro.getQueueSize()), 1);
  const flushed = await page.evaluate((hubOrigin) => {
    Oskaro.init({ hub: hubOrigin });
    return Oskaro.flushQueue();
  }, hub.origin);
  assert.deepEqual(flushed, { sent: 1, remaining: 0 });
  assert.equal(hub.received[0].path, '/api/tools/kit-made/submissions');
  assert.equal(await page.evaluate(() => OskaroClassroomUI.countQueuedSubmissions()), 0);
  await page.context().close();
});
