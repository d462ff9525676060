// End-to-end: files the editor must not damage. A picture, a font and a CP949 text file open
// read-only with a Korean notice, typing and Ctrl+S change nothing, and their bytes on disk stay
// exactly as they were. Pictures are drawn from their bytes; an SVG only as an <img>, so the
// script inside it never runs.
//   TAVELUND_EDITOR=build/tavelund-editor node --test tests/e2e/protected_files.e2e.mjs
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { deflateSync } from 'node:zlib';
import { before, describe, it } from 'node:test';
import { assertAccessible } from './support/axe.mjs';
import { artifactsDir as artifacts, invoke, useEditorSession } from './support/editor.mjs';

// A 64×48 PNG, an SVG carrying a script, the start of a WOFF2 font, and "note: 수업 메모" in
// CP949: none of them survives a trip through text.
const FIXTURES = {
  'assets/logo.png': stripedPng(64, 48),
  'assets/star.svg': Buffer.from(
    '<svg xmlns="http://www.w3.org/2000/svg" width="40" height="40"><script>window.parent.svgRan = 1; window.svgRan = 1;</script>' +
      '<polygon points="20,2 25,15 38,15 27,23 31,37 20,29 9,37 13,23 2,15 15,15" fill="#f2b705"/></svg>',
  ),
  // Named as a picture but not one, and a picture over the 5 MiB limit.
  'assets/broken.png': Buffer.from('not a picture at all'),
  'assets/huge.png': Buffer.alloc(5 * 1024 * 1024 + 1, 0x89),
  'fonts/Nanum.woff2': Buffer.concat([Buffer.from('wOF2'), Buffer.from([0, 1, 0, 0, 0, 0, 0x12, 0x34, 0xff, 0xfe])]),
  'notes-cp949.txt': Buffer.concat([Buffer.from('note: '), Buffer.from([0xbc, 0xf6, 0xbe, 0xf7, 0x20, 0xb8, 0xde, 0xb8, 0xf0, 0x0a])]),
};

/** A PNG of blue and yellow stripes, so a screenshot shows whether it was drawn. */
function stripedPng(width, height) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (bytes) => {
    let c = 0xffffffff;
    for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const sum = Buffer.alloc(4);
    sum.writeUInt32BE(crc(body));
    return Buffer.concat([length, body, sum]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8); // 8-bit RGB
  const rows = [];
  for (let y = 0; y < height; y++) {
    const row = Buffer.alloc(1 + width * 3);
    for (let x = 0; x < width; x++) row.set(Math.floor(x / 8) % 2 ? [0xf2, 0xb7, 0x05] : [0x2f, 0x6f, 0xed], 1 + x * 3);
    rows.push(row);
  }
  return Buffer.concat([
    Buffer.from('89504e470d0a1a0a', 'hex'),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(Buffer.concat(rows))),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

describe('files that cannot be damaged', () => {
  const session = useEditorSession();
  let root;

  before(async () => {
    const created = await invoke(session.target, 'workspace', 'createProject',
      JSON.stringify({ name: '보호 파일', slug: 'protected', template: 'web-static' }));
    assert.equal(created.status, 200, created.body);
    root = path.join(session.home, 'TavelundProjects', 'protected');
    for (const [file, bytes] of Object.entries(FIXTURES)) {
      await invoke(session.target, 'workspace', 'createFile', JSON.stringify({ slug: 'protected', path: file }));
      writeFileSync(path.join(root, file), bytes);
    }
  });

  it('opens a CP949 text, a picture and a font read-only and never writes them', async () => {
    const page = await session.browser.newPage();
    const problems = [];
    page.on('pageerror', (error) => problems.push(error.message));
    const writes = [];
    page.on('request', (req) => {
      if (req.url().includes('/__bridge/InvokeModule') && req.postData()?.includes('"writeFile"')) writes.push(req.postData());
    });
    await page.goto(session.target.url);
    await page.getByRole('button', { name: /^보호 파일 (?!폴더 열기$).* 열기$/ }).click();
    const tree = page.getByRole('tree', { name: '파일' });
    const guard = page.getByTestId('file-guard');

    // CP949 text: shown read-only (the Latin part readable), typing and saving do nothing.
    await tree.getByRole('treeitem', { name: 'notes-cp949.txt' }).click();
    await guard.filter({ hasText: 'UTF-8이 아닌 인코딩(예: CP949/EUC-KR)으로 저장된 파일입니다. 읽기 전용으로 열었습니다.' }).waitFor();
    const editor = page.getByRole('textbox', { name: '코드 편집기: notes-cp949.txt' });
    assert.match(await editor.textContent(), /^note: �/);
    await editor.click();
    await page.keyboard.type('덮어쓰기');
    await page.keyboard.press('Control+S');
    assert.match(await editor.textContent(), /^note: �/, 'typing changed nothing');
    assert.equal(await page.getByTestId('unsaved-marker').count(), 0);
    assert.equal(await page.getByRole('button', { name: '저장' }).count(), 0, 'no save button for a guarded file');
    await assertAccessible(page, 'CP949 file, read-only');
    await page.screenshot({ path: path.join(artifacts, 'protected-cp949.png') });

    // A picture: drawn from its bytes, never read as text, nothing to save.
    await tree.getByRole('treeitem', { name: 'assets' }).click();
    await tree.getByRole('treeitem', { name: 'logo.png' }).click();
    await guard.filter({ hasText: '이미지 파일(PNG)입니다. 읽기 전용으로 열었습니다.' }).waitFor();
    const png = page.getByRole('img', { name: '이미지 파일 logo.png' });
    await png.waitFor();
    await page.waitForFunction((img) => img.complete && img.naturalWidth > 0, await png.elementHandle());
    assert.deepEqual(await png.evaluate((img) => [img.naturalWidth, img.naturalHeight]), [64, 48]);
    assert.match(await png.getAttribute('src'), /^data:image\/png;base64,iVBORw0KGgo/);
    assert.equal(await page.getByRole('textbox', { name: /코드 편집기/ }).count(), 0);
    assert.equal(await page.getByRole('button', { name: '저장' }).count(), 0, 'no save button for a picture');
    await page.keyboard.press('Control+S');
    await assertAccessible(page, 'picture, read-only');
    await page.screenshot({ path: path.join(artifacts, 'protected-image.png') });

    // An SVG: drawn as an <img> only; the script inside it never runs and it never enters the page.
    await tree.getByRole('treeitem', { name: 'star.svg' }).click();
    await guard.filter({ hasText: '이미지 파일(SVG)입니다. 읽기 전용으로 열었습니다.' }).waitFor();
    const svg = page.getByRole('img', { name: '이미지 파일 star.svg' });
    await svg.waitFor();
    await page.waitForFunction((img) => img.complete && img.naturalWidth > 0, await svg.elementHandle());
    assert.match(await svg.getAttribute('src'), /^data:image\/svg\+xml;base64,/);
    assert.equal(await page.locator('svg polygon, script:not([src])').count(), 0, 'the SVG is not inlined');
    assert.equal(await page.evaluate(() => window.svgRan), undefined, 'the SVG script did not run');
    await page.screenshot({ path: path.join(artifacts, 'protected-svg.png') });

    // Pictures that cannot be shown say so in Korean and still offer nothing to save.
    const picture = page.getByTestId('picture');
    await tree.getByRole('treeitem', { name: 'broken.png' }).click();
    await picture.getByRole('alert').filter({ hasText: '이미지를 그릴 수 없습니다.' }).waitFor();
    await tree.getByRole('treeitem', { name: 'huge.png' }).click();
    await picture.getByRole('alert').filter({ hasText: '이미지를 불러오지 못했습니다.' }).waitFor();
    await page.getByTestId('toast').filter({ hasText: '5MB' }).first().waitFor();
    assert.equal(await page.getByRole('img', { name: /^이미지 파일/ }).count(), 0);
    assert.equal(await page.getByRole('button', { name: '저장' }).count(), 0);
    await page.screenshot({ path: path.join(artifacts, 'protected-image-too-large.png') });

    // A font: the same, as binary data.
    await tree.getByRole('treeitem', { name: 'fonts' }).click();
    await tree.getByRole('treeitem', { name: 'Nanum.woff2' }).click();
    await guard.filter({ hasText: '글자로 된 파일이 아닙니다' }).waitFor();
    await page.keyboard.press('Control+S');
    await page.screenshot({ path: path.join(artifacts, 'protected-font.png') });

    // Leaving the area and coming back keeps the guard (the document is remembered with it).
    const nav = page.getByRole('navigation', { name: '영역' });
    await nav.getByRole('button', { name: '에디터 정보' }).click();
    await nav.getByRole('button', { name: '프로젝트' }).click();
    await guard.filter({ hasText: '글자로 된 파일이 아닙니다' }).waitFor();

    assert.deepEqual(writes, [], 'the interface never asked to write a guarded file');
    for (const [file, bytes] of Object.entries(FIXTURES)) {
      assert.ok(readFileSync(path.join(root, file)).equals(bytes), `${file} is byte for byte as before`);
    }
    assert.deepEqual(problems, []);
    await page.close();
  });
});
