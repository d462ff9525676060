import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowser } from './support/harness.mjs';
import { startServer } from '../scripts/serve.mjs';

const env = useBrowser();
const KEY = 'anon-lq2x8k-7f3a';
let hub;
let cloud;

before(async () => {
  hub = await startServer({ serveFiles: false });
  cloud = await startServer({ serveFiles: false });
});
after(async () => {
  await hub.close();
  await cloud.close();
});

function reset() {
  hub.received.length = 0;
  cloud.received.length = 0;
  hub.setAvailable(true);
  cloud.setAvailable(true);
}

async function submitFrom(page, init, payload) {
  return page.evaluate(async ([options, body]) => {
    Oskaro.init(options);
    const canvas = document.createElement('canvas');
    canvas.width = 2000;
    canvas.height = 1000;
    const context = canvas.getContext('2d');
    context.fillStyle = '#16a34a';
    context.fillRect(0, 0, 2000, 1000);
    return Oskaro.submit({ ...body, attachments: body.withPicture ? [{ name: '관찰스케치.jpg', canvas }] : [] });
  }, [init, payload]);
}

test('with a hub and a material id the submission goes to the hub material route', async () => {
  reset();
  const page = await env.open(`/test/fixtures/blank.html?studentKey=${KEY}`);
  const result = await submitFrom(page, { appId: 'plant-lab', appTitle: '식물 관찰', hub: hub.origin, materialId: 'M-17', pin: '4821', cloudBaseUrl: cloud.origin },
    { score: 8, totalScore: 10, comment: '학습지 활동을 완료하여 제출합니다.', data: { quizAnswer: 2, quizCorrect: true }, withPicture: true });
  assert.equal(result.success, true);
  assert.equal(result.method, 'lan_hub');
  assert.equal(hub.received.length, 1);
  assert.equal(cloud.received.length, 0, 'the cloud is not asked once the hub took it');
  const [{ path, studentKeyHeader, body }] = hub.received;
  assert.equal(path, '/api/materials/M-17/submit');
  assert.equal(studentKeyHeader, KEY);
  assert.equal(body.appId, 'plant-lab');
  assert.equal(body.appTitle, '식물 관찰');
  assert.equal(body.materialId, 'M-17');
  assert.equal(body.pin, '4821');
  assert.equal(body.studentKey, KEY);
  assert.equal(body.deviceLabel, '기기-7f3a');
  assert.equal(body.score, 8);
  assert.equal(body.totalScore, 10);
  assert.equal(body.comment, '학습지 활동을 완료하여 제출합니다.');
  assert.deepEqual(body.data, { quizAnswer: 2, quizCorrect: true });
  assert.ok(!Number.isNaN(Date.parse(body.submittedAt)));
  assert.match(body.clientTime, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d$/);
  const [picture] = body.attachments;
  assert.equal(picture.name, '관찰스케치.jpg');
  assert.equal(picture.type, 'image/jpeg');
  assert.deepEqual([picture.width, picture.height], [1200, 600]);
  assert.match(picture.dataUrl, /^data:image\/jpeg;base64,/);
  await page.context().close();
});

test('the hub route for an app without material id, and "default" for an app without id', async () => {
  reset();
  const page = await env.open('/test/fixtures/blank.html');
  const named = await submitFrom(page, { appId: 'word-game', hub: hub.origin }, { comment: '하나' });
  const unnamed = await submitFrom(page, { hub: hub.origin }, { comment: '둘' });
  assert.deepEqual([named.method, unnamed.method], ['lan_hub', 'lan_hub']);
  assert.deepEqual(hub.received.map((r) => r.path), ['/api/tools/word-game/submissions', '/api/tools/default/submissions']);
  await page.context().close();
});

test('a material id is one path segment however it is written', async () => {
  reset();
  const page = await env.open('/test/fixtures/blank.html');
  await submitFrom(page, { hub: hub.origin, materialId: '../../admin?x=1' }, {});
  assert.equal(hub.received.length, 1);
  assert.equal(hub.received[0].param, '../../admin?x=1');
  assert.match(hub.received[0].path, /^\/api\/materials\/[^/]+\/submit$/);
  await page.context().close();
});

test('material id, pin and hub are taken from the address when not given', async () => {
  reset();
  const page = await env.open(`/test/fixtures/blank.html?material_id=M-9&pin=0042&hub=${encodeURIComponent(hub.origin)}`);
  const result = await submitFrom(page, { cloudBaseUrl: cloud.origin }, {});
  assert.equal(result.method, 'lan_hub');
  assert.equal(hub.received[0].path, '/api/materials/M-9/submit');
  assert.equal(hub.received[0].body.pin, '0042');
  assert.deepEqual(await page.evaluate(() => {
    const { materialId, pin, autoResize, maxDimension, quality, cloudBaseUrl } = Oskaro.init({});
    return { materialId, pin, autoResize, maxDimension, quality, cloudBaseUrl };
  }), { materialId: 'M-9', pin: '0042', autoResize: true, maxDimension: 1200, quality: 0.75, cloudBaseUrl: 'https://classroom.oskaro.kr' });
  await page.context().close();
});

test('when the hub is down the cloud route takes the submission', async () => {
  reset();
  hub.setAvailable(false);
  const page = await env.open(`/test/fixtures/blank.html?studentKey=${KEY}`);
  const result = await submitFrom(page, { hub: hub.origin, materialId: 'M-17', cloudBaseUrl: cloud.origin }, { comment: '클라우드로' });
  assert.equal(result.method, 'cloud_api');
  assert.equal(cloud.received.length, 1);
  assert.equal(cloud.received[0].path, '/api/student/materials/M-17/submit');
  assert.equal(cloud.received[0].studentKeyHeader, KEY);
  await page.context().close();
});

test('a page served under /dist/ uses its own origin as the hub', async () => {
  reset();
  const page = await env.open('/dist/test/fixtures/blank.html');
  const result = await submitFrom(page, { appId: 'from-dist' }, {});
  assert.equal(result.method, 'lan_hub');
  assert.equal(env.server.received.at(-1).path, '/api/tools/from-dist/submissions');
  await page.context().close();
});

test('inside a frame of a trusted page the submission is posted to the parent', async () => {
  reset();
  const child = `${env.server.origin}/test/fixtures/blank.html?studentKey=${KEY}`;
  const page = await env.open(`/test/fixtures/frame-parent.html?child=${encodeURIComponent(child)}`, { kit: false });
  const frame = page.frameLocator('#app');
  await frame.locator('edu-device-tag').waitFor();
  const app = page.frames().find((f) => f.url().startsWith(child));
  const result = await app.evaluate(() => Oskaro.submit({ comment: '프레임' }));
  assert.equal(result.method, 'iframe');
  // postMessage arrives as a later task in the parent: wait for it rather than read at once.
  await page.waitForFunction(() => window.receivedMessages.length > 0);
  const messages = await page.evaluate(() => window.receivedMessages);
  assert.equal(messages.length, 1);
  assert.equal(messages[0].origin, env.server.origin);
  assert.equal(messages[0].data.type, 'oskaro_submission');
  assert.equal(messages[0].data.source, 'oskaro-app-sdk');
  assert.equal(messages[0].data.submission.comment, '프레임');
  assert.equal(messages[0].data.submission.deviceLabel, '기기-7f3a');
  await page.context().close();
});

test('inside a frame of an unknown page nothing is posted to it; the other routes still deliver', async () => {
  reset();
  const child = `${env.server.origin}/test/fixtures/blank.html?hub=${encodeURIComponent(hub.origin)}`;
  const stranger = env.server.origin.replace('127.0.0.1', 'localhost');
  const page = await env.open(`/test/fixtures/frame-parent.html?child=${encodeURIComponent(child)}`, { origin: stranger, kit: false });
  await page.frameLocator('#app').locator('edu-device-tag').waitFor();
  const app = page.frames().find((f) => f.url().startsWith(child));
  const result = await app.evaluate(() => Oskaro.submit({ comment: '낯선 부모' }));
  assert.equal(result.method, 'lan_hub');
  assert.deepEqual(await page.evaluate(() => window.receivedMessages), []);
  // Naming the parent as trusted lets the same page post to it (the hub is dropped from the
  // address so the frame is the only route).
  const trusted = await app.evaluate((origin) => {
    history.replaceState(null, '', location.pathname);
    Oskaro.init({ parentOrigins: [origin] });
    return Oskaro.submit({ comment: '허용된 부모' });
  }, stranger);
  assert.equal(trusted.method, 'iframe');
  // Messages from one frame arrive in order: once the trusted one is here, a message from the
  // first submission would have arrived before it and made two.
  await page.waitForFunction(() => window.receivedMessages.length > 0);
  const messages = await page.evaluate(() => window.receivedMessages);
  assert.equal(messages.length, 1);
  assert.equal(messages[0].data.submission.comment, '허용된 부모');
  await page.context().close();
});
