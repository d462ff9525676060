// End-to-end: a project whose folder disappeared, in `tavelund-editor --serve`. The folder is
// deleted outside the editor; the project then says what happened in Korean instead of loading forever, and offers
// to take back a renamed folder or to remove the entry.
//   TAVELUND_EDITOR=build/tavelund-editor node --test tests/e2e/ui-a-missing-folder.e2e.mjs
import assert from 'node:assert/strict';
import { existsSync, renameSync, rmSync } from 'node:fs';
import path from 'node:path';
import { describe, it } from 'node:test';
import { artifactsDir as artifacts, invoke, useEditorSession } from './support/editor.mjs';

async function createProject(target, name, slug) {
  const res = await invoke(target, 'workspace', 'createProject', JSON.stringify({ name, slug, template: 'web-static' }));
  assert.equal(res.status, 200, res.body);
  assert.equal(JSON.parse(res.body).ok, true, res.body);
}

describe('a project whose folder is gone', () => {
  const session = useEditorSession();

  it('shows a Korean state instead of loading forever, then takes back the renamed folder', async () => {
    await createProject(session.target, '국어 퀴즈', 'gugeo');
    const projects = path.join(session.home, 'TavelundProjects');
    // The folder goes away outside the editor (a file manager, another program). The editor's own
    // terminal cannot do it: its commands may change only what lies beneath the project.
    rmSync(path.join(projects, 'gugeo'), { recursive: true, force: true });
    const page = await session.browser.newPage({ viewport: { width: 1280, height: 760 } });
    const problems = [];
    page.on('pageerror', (error) => problems.push(error.message));
    await page.goto(session.target.url);
    await page.getByRole('button', { name: new RegExp('^국어 퀴즈 (?!폴더 열기$).* 열기$') }).click();

    const missing = page.getByTestId('missing-folder');
    await missing.getByRole('heading', { name: '프로젝트 폴더를 찾을 수 없습니다' }).waitFor();
    assert.equal(await missing.locator('code').first().textContent(), path.join(projects, 'gugeo'));
    assert.equal(await page.getByText('파일을 불러오는 중입니다…').count(), 0, 'no endless loading');
    assert.equal(await page.getByTestId('toast').filter({ hasText: /stat |no such file/ }).count(), 0, 'no raw toasts');
    await page.screenshot({ path: path.join(artifacts, 'ui-a-missing-folder.png') });

    // Opening it again later gives the same state at once.
    await page.getByRole('button', { name: '프로젝트 목록' }).click();
    await page.getByRole('button', { name: new RegExp('^국어 퀴즈 (?!폴더 열기$).* 열기$') }).click();
    await missing.waitFor();

    // A folder elsewhere is refused with the reason; the renamed one inside the projects folder is taken back.
    await createProject(session.target, '임시', 'gugeo-copy');
    renameSync(path.join(projects, 'gugeo-copy'), path.join(projects, 'gugeo-renamed'));
    const form = missing.getByRole('form', { name: '다른 폴더에서 다시 가져오기' });
    await form.getByLabel('폴더 위치').fill('/tmp');
    await form.getByRole('button', { name: '이 폴더에서 다시 가져오기' }).click();
    await form.getByRole('alert').filter({ hasText: '바로 안에 있는 폴더만 다시 가져올 수 있습니다' }).waitFor();
    await form.getByLabel('폴더 위치').fill(path.join(projects, 'gugeo-renamed'));
    await form.getByRole('button', { name: '이 폴더에서 다시 가져오기' }).click();
    await page.getByRole('tree', { name: '파일' }).getByRole('treeitem', { name: 'main.js' }).waitFor();
    await page.getByRole('heading', { name: '국어 퀴즈' }).waitFor();

    const listed = JSON.parse(JSON.parse((await invoke(session.target, 'workspace', 'listProjects')).body).value);
    assert.deepEqual(
      listed.map((p) => [p.name, p.slug]).sort(),
      [['국어 퀴즈', 'gugeo-renamed'], ['임시', 'gugeo-copy']].sort(),
    );
    assert.ok(existsSync(path.join(projects, 'gugeo-renamed', 'main.js')), 'the files were kept');
    await page.screenshot({ path: path.join(artifacts, 'ui-a-missing-folder-taken-back.png') });
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('removes the entry of a folder that is gone, leaving the rest alone', async () => {
    const page = await session.browser.newPage({ viewport: { width: 1280, height: 760 } });
    const problems = [];
    page.on('pageerror', (error) => problems.push(error.message));
    await page.goto(session.target.url);
    // "임시" still points at gugeo-copy, which was renamed away above.
    await page.getByRole('button', { name: new RegExp('^임시 (?!폴더 열기$).* 열기$') }).click();
    const missing = page.getByTestId('missing-folder');
    await missing.getByRole('button', { name: '목록에서 지우기' }).click();
    await page.getByRole('dialog', { name: '목록에서 지우기' }).getByRole('button', { name: '목록에서 지우기' }).click();
    const list = page.getByRole('list', { name: '프로젝트 목록' });
    await list.waitFor();
    assert.equal(await list.getByRole('button', { name: new RegExp('^임시 (?!폴더 열기$).* 열기$') }).count(), 0);
    await list.getByRole('button', { name: new RegExp('^국어 퀴즈 (?!폴더 열기$).* 열기$') }).waitFor();
    assert.ok(existsSync(path.join(session.home, 'TavelundProjects', 'gugeo-renamed', 'main.js')));
    await page.screenshot({ path: path.join(artifacts, 'ui-a-missing-folder-removed.png') });
    assert.deepEqual(problems, []);
    await page.close();
  });
});
