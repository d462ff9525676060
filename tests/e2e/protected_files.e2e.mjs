// End-to-end: files the editor must not damage. A picture, a font and a CP949 text file open
// read-only with a Korean notice, typing and Ctrl+S change nothing, and their bytes on disk stay
// exactly as they were.
//   TAVELUND_EDITOR=build/tavelund-editor node --test tests/e2e/protected_files.e2e.mjs
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { before, describe, it } from 'node:test';
import { assertAccessible } from './support/axe.mjs';
import { artifactsDir as artifacts, invoke, useEditorSession } from './support/editor.mjs';

// A 1×1 PNG, the start of a WOFF2 font, and "note: 수업 메모" in CP949: none of them survives
// a trip through text.
const FIXTURES = {
  'assets/logo.png': Buffer.from(
    '89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c4890000000d4944415478da63f8cfc0f01f0005000201a5f1a8d60000000049454e44ae426082',
    'hex',
  ),
  'fonts/Nanum.woff2': Buffer.concat([Buffer.from('wOF2'), Buffer.from([0, 1, 0, 0, 0, 0, 0x12, 0x34, 0xff, 0xfe])]),
  'notes-cp949.txt': Buffer.concat([Buffer.from('note: '), Buffer.from([0xbc, 0xf6, 0xbe, 0xf7, 0x20, 0xb8, 0xde, 0xb8, 0xf0, 0x0a])]),
};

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

    // A picture: described, never read as text.
    await tree.getByRole('treeitem', { name: 'assets' }).click();
    await tree.getByRole('treeitem', { name: 'logo.png' }).click();
    await guard.filter({ hasText: '이미지 파일(PNG)입니다. 읽기 전용으로 열었습니다.' }).waitFor();
    assert.equal(await page.getByRole('textbox', { name: /코드 편집기/ }).count(), 0);
    await assertAccessible(page, 'picture, read-only');
    await page.screenshot({ path: path.join(artifacts, 'protected-image.png') });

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
