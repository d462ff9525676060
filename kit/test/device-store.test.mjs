import { test } from 'node:test';
import assert from 'node:assert/strict';
import { transform } from 'esbuild';
import { useBrowser } from './support/harness.mjs';
import { shippedFilesState } from '../scripts/inline-shared.mjs';

const env = useBrowser();

test('both shipped scripts carry the current device store, and the SDK stays ES5', async () => {
  for (const { file, current, expected } of await shippedFilesState()) {
    assert.ok(current === expected, `${file} is out of date with src/device-store.js: run \`npm run build\``);
  }
  const [sdk] = (await shippedFilesState()).filter(({ file }) => file.startsWith('sdk/'));
  await assert.doesNotReject(transform(sdk.current, { loader: 'js', target: 'es5' }));
});

const blockStorage = (page) => page.addInitScript(() => {
  Object.defineProperty(window, 'localStorage', {
    get() {
      throw new DOMException('storage is disabled', 'SecurityError');
    }
  });
});

// The tag shows the key submissions carry: the SDK's page-long key when storage is blocked, and
// an anonymous label when the kit runs alone and has no key to show.
const keyCases = [
  { page: 'kit-alone.html', blocked: false, tag: /^기기-[0-9a-z]{4}$/, stored: true },
  { page: 'kit-alone.html', blocked: true, tag: /^기기-익명$/, stored: false },
  { page: 'blank.html', blocked: true, tag: /^기기-[0-9a-z]{4}$/, stored: false, sameAsSdk: true }
];

for (const { page: fixture, blocked, tag, stored, sameAsSdk } of keyCases) {
  test(`device tag on ${fixture} with storage ${blocked ? 'blocked' : 'allowed'}`, async () => {
    const page = await env.open(`/test/fixtures/${fixture}`, { setup: blocked ? blockStorage : undefined });
    const shown = await page.locator('#tag').textContent();
    assert.match(shown, tag);
    const key = await page.evaluate(() => OskaroClassroomUI.getStudentKey());
    if (stored) {
      assert.match(key, /^anon-[0-9a-z]+-[0-9a-z]{4}$/);
      assert.equal(await page.evaluate(() => localStorage.getItem('oskaro_student_key')), key);
      assert.equal(shown, `기기-${key.slice(-4)}`);
    }
    if (sameAsSdk) {
      assert.equal(await page.evaluate(() => Oskaro.getDeviceLabel()), shown);
      assert.equal(await page.evaluate(() => Oskaro.getStudentKey()), key, 'one key for the page life');
    }
    assert.deepEqual(page.errors || [], []);
    await page.context().close();
  });
}

for (const storage of ['indexeddb', 'localStorage']) {
  test(`the kit alone keeps, lists, removes and clears queued work in ${storage}, announcing each size`, async () => {
    const page = await env.open('/test/fixtures/kit-alone.html', {
      setup: async (p) => {
        await p.addInitScript(() => {
          window.queueSizes = [];
          window.addEventListener('oskaro:queue-changed', (event) => window.queueSizes.push(event.detail.size));
        });
        if (storage === 'localStorage') {
          await p.addInitScript(() => Object.defineProperty(window, 'indexedDB', { value: undefined, configurable: true }));
        }
      }
    });
    const result = await page.evaluate(async () => {
      const ui = OskaroClassroomUI;
      const first = await ui.enqueueSubmission({ comment: '하나' });
      const second = await ui.enqueueSubmission({ comment: '둘' });
      await ui.enqueueSubmission({ comment: '셋' });
      const listed = await ui.listQueuedSubmissions();
      await ui.removeQueuedSubmission(listed[0]);
      const afterRemove = (await ui.listQueuedSubmissions()).map((r) => r.submission.comment);
      const cleared = await ui.clearQueuedSubmissions();
      return {
        entries: [first, second].map((e) => [typeof e.id, e.storage]),
        listed: listed.map((r) => [r.storage, r.submission.comment, typeof r.queuedAt]),
        afterRemove,
        cleared,
        count: await ui.countQueuedSubmissions(),
        fallback: localStorage.getItem('oskaro_submission_queue_fallback')
      };
    });
    assert.deepEqual(result.entries, [['number', storage], ['number', storage]]);
    assert.deepEqual(result.listed, ['하나', '둘', '셋'].map((comment) => [storage, comment, 'string']));
    assert.deepEqual(result.afterRemove, ['둘', '셋']);
    assert.equal(result.cleared, 0);
    assert.equal(result.count, 0);
    assert.equal(result.fallback, null);
    assert.deepEqual(await page.evaluate(() => window.queueSizes), [1, 2, 3, 2, 0]);
    assert.deepEqual(page.errors || [], []);
    await page.context().close();
  });
}
