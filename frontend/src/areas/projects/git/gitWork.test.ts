import { describe, expect, it } from 'vitest';
import { commitRefusalOf, explainCommitFailure, explainGitFailure, HOOK_REFUSED_TEXT, identityProblem, IDENTITY_QUESTION_TEXT, isProtectedBranch, plainBranchName, suggestFeatureBranch } from './gitWork';

describe('branch names', () => {
  it('knows the protected ones in any spelling', () => {
    expect(['main', 'Main', 'MASTER', 'refs/heads/master', ' main '].every(isProtectedBranch)).toBe(true);
    expect(['feat/main', 'mainline', 'refs/heads/feat/x', ''].some(isProtectedBranch)).toBe(false);
  });

  it('accepts plain names only', () => {
    expect(['feat/x', 'feat/수업-자료', 'fix-1.2'].every(plainBranchName)).toBe(true);
    expect(['feat/x:main', '+main', '-f', 'HEAD', 'a b', 'a..b', 'feat/', 'x.lock', ''].some(plainBranchName)).toBe(false);
  });

  it('suggests the current branch when it may be pushed, else a feat/ name from the project', () => {
    expect(suggestFeatureBranch('feat/initial-app', 'bunsu')).toBe('feat/initial-app');
    expect(suggestFeatureBranch('master', 'bunsu')).toBe('feat/bunsu');
    expect(suggestFeatureBranch('detached', '수학')).toBe('feat/update');
  });
});

describe('explainGitFailure', () => {
  const context = { branch: 'main', current: 'feat/initial-app', slug: 'bunsu' };

  it('explains the refusal of main, says why and offers a feat/ name', () => {
    const raw = 'main 브랜치로의 직접 푸시는 정책상 금지됩니다. feat/* 브랜치를 사용하세요 (AGENTS.md 규칙): 타깃 브랜치: Main';
    const failure = explainGitFailure(raw, context);
    expect(failure.text).toMatch(/^'Main' 브랜치에는 바로 올릴 수 없습니다\. main\(또는 master\)은 완성된 앱이 있는 기본 브랜치라서/);
    expect(failure.text).toContain("'feat/initial-app'처럼 feat/로 시작하게");
    expect(failure.suggestion).toBe('feat/initial-app');
    expect(failure.detail).toBe(raw);
  });

  it('explains a refspec refused as a branch name', () => {
    const failure = explainGitFailure('푸시할 브랜치 이름으로 쓸 수 없습니다: "feat/x:main"', context);
    expect(failure.text).toMatch(/^브랜치 이름으로 쓸 수 없는 글자/);
    expect(failure.suggestion).toBe('feat/initial-app');
  });

  it.each([
    ['nothing to commit, working tree clean', /^커밋할 변경 사항이 없습니다/],
    ["fatal: 'origin' does not appear to be a git repository", /^원격 저장소를 찾을 수 없습니다/],
    ["fatal: could not read Username for 'https://example.kr': terminal prompts disabled", /^원격 저장소에 로그인하지 못했습니다/],
    [' ! [rejected]        feat/x -> feat/x (fetch first)', /^원격 저장소에 이 컴퓨터에 없는 새 내용이 있어/],
    ['*** Please tell me who you are.', /^git에 선생님의 이름과 이메일이 설정되어 있지 않아/],
  ])('tells git’s “%s” in Korean, keeping git’s words', (stderr, text) => {
    const raw = `git push -u --end-of-options origin x 실패: exit status 1 (${stderr})`;
    const failure = explainGitFailure(raw, context);
    expect(failure.text).toMatch(text);
    expect(failure.detail).toBe(raw);
  });

  it('reads only git’s words, not a commit message that happens to match', () => {
    const raw = 'git commit -m nothing to commit 실패: exit status 128 (fatal: unable to write new index file)';
    expect(explainGitFailure(raw, context)).toEqual({ text: raw, suggestion: null, detail: null });
  });
});

describe('commit refusals', () => {
  const context = { branch: '', current: 'feat/initial-app', slug: 'quiz' };
  it('keys on the code the back end answered, keeping git\'s words for "자세히"', () => {
    const nothing = explainCommitFailure('커밋할 변경 사항이 없습니다. …', { ok: false, code: 'nothing-to-commit', gitOutput: 'nothing to commit, working tree clean' }, context);
    expect(nothing.text).toMatch(/^커밋할 변경 사항이 없습니다/);
    expect(nothing.detail).toBe('nothing to commit, working tree clean');
    expect(nothing.askIdentity).toBe(false);
    const identity = explainCommitFailure('anything', { ok: false, code: 'identity' }, context);
    expect(identity).toMatchObject({ text: IDENTITY_QUESTION_TEXT, askIdentity: true });
    // A hook's refusal reads as the back end worded it, whatever English the hook printed.
    const words = '$ git commit -m 키\n[Editor Harness] ERROR: Sensitive data or API key detected in commit diff!\n+k = sk-****';
    const refused = explainCommitFailure('커밋하지 않았습니다. 이번에 바꾼 내용에 AI 서비스 API 키가 들어 있어 … (파일: app.js).', { ok: false, code: 'hook-refused', gitOutput: words }, context);
    expect(refused).toMatchObject({ text: expect.stringMatching(/^커밋하지 않았습니다.*\(파일: app\.js\)/), detail: words, askIdentity: false, suggestion: null });
    expect(explainCommitFailure('', { ok: false, code: 'hook-refused' }, context)).toMatchObject({ text: HOOK_REFUSED_TEXT, detail: null });
  });
  it('never takes an odd reply for a refusal', () => {
    expect(commitRefusalOf({ ok: true })).toBeNull();
    expect(commitRefusalOf('x')).toBeNull();
    expect(commitRefusalOf({ ok: false, code: 'weird' })).toEqual({ code: 'failed', gitOutput: '' });
    expect(explainCommitFailure('git push 실패: x (Could not resolve host: h)', undefined, context).askIdentity).toBe(false);
  });
  it('checks the name and e-mail as the back end does', () => {
    expect(identityProblem(' 김선생 ', ' kim@school.kr ')).toBeNull();
    expect(identityProblem('', 'kim@school.kr')).toMatch(/이름/);
    expect(identityProblem('김 <x>', 'kim@school.kr')).toMatch(/< >/);
    for (const email of ['', 'kim', 'a@b@c', 'a b@c.kr', '--global']) expect(identityProblem('김선생', email)).toMatch(/이메일/);
  });
});
