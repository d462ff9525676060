// The git panel's rules, apart from the screen so they are tested: the branch names a push refuses
// (main and master, refspec syntax) with the reason in Korean and a feat/ name to use instead, and
// git's failures told in the teacher's words. Paths come from the back end as they are named.
// The back end decides what is refused; these rules only explain its answers.

/** The back end's refusal of a push to main; its text is fixed. */
export const MAIN_PUSH_REFUSAL = 'main 브랜치로의 직접 푸시는 정책상 금지됩니다';
const UNSAFE_NAME = '푸시할 브랜치 이름으로 쓸 수 없습니다';
const UNSAFE_REMOTE = '원격 저장소 이름으로 쓸 수 없습니다';

/** Whether a push of `branch` would write main or master (any case, with or without refs/heads/). */
export function isProtectedBranch(branch: string): boolean {
  const lower = branch.trim().toLowerCase();
  const short = lower.startsWith('refs/heads/') ? lower.slice('refs/heads/'.length) : lower;
  return ['main', 'master', 'refs/heads/main', 'refs/heads/master'].some((p) => p === lower || p === short);
}

/** A feat/ branch to offer instead of a refused one: the current branch when it may be pushed. */
export function suggestFeatureBranch(current: string, slug: string): string {
  if (current && current !== 'detached' && !isProtectedBranch(current) && plainBranchName(current)) return current;
  const base = slug.replace(/[^A-Za-z0-9._-]+/g, '-').replace(/^[-.]+|[-.]+$/g, '') || 'update';
  return `feat/${base}`;
}

/** Whether `name` is a plain branch name git accepts (no refspec, option or forbidden character). */
export function plainBranchName(name: string): boolean {
  if (!name || name === '@' || name === 'HEAD' || /^[-+]/.test(name) || name.endsWith('.')) return false;
  if (name.includes('..') || name.includes('@{')) return false;
  if (/[\x00-\x20\x7f~^:?*[\\]/.test(name)) return false;
  return name.split('/').every((part) => part !== '' && !part.startsWith('.') && !part.endsWith('.lock'));
}

export const protectedBranchText = (branch: string, suggestion: string) =>
  `'${branch}' 브랜치에는 바로 올릴 수 없습니다. main(또는 master)은 완성된 앱이 있는 기본 브랜치라서, ` +
  `바뀐 내용은 먼저 feat/로 시작하는 작업 브랜치에 올린 뒤 검토하고 합치도록 정해 두었습니다. ` +
  `브랜치 이름을 '${suggestion}'처럼 feat/로 시작하게 바꿔서 다시 올려 주세요.`;

export interface GitFailure {
  text: string;
  /** A feat/ branch to offer when the push was refused for its name; null otherwise. */
  suggestion: string | null;
  /** git's own words, for "자세히"; null when `text` is them. */
  detail: string | null;
}

/** A failed commit or push in the teacher's words; `raw` is the back end's message. */
export function explainGitFailure(raw: string, context: { branch: string; current: string; slug: string }): GitFailure {
  if (raw.startsWith(MAIN_PUSH_REFUSAL)) {
    const branch = /타깃 브랜치: (.*)$/.exec(raw)?.[1] || context.branch || context.current;
    const suggestion = suggestFeatureBranch(context.current, context.slug);
    return { text: protectedBranchText(branch, suggestion), suggestion, detail: raw };
  }
  if (raw.startsWith(UNSAFE_NAME) || raw.startsWith(UNSAFE_REMOTE)) {
    return {
      text: raw.includes(UNSAFE_REMOTE)
        ? '원격 저장소 이름은 - 로 시작할 수 없습니다. origin 같은 이름이나 저장소 주소를 써 주세요.'
        : '브랜치 이름으로 쓸 수 없는 글자(빈칸, 콜론(:), 맨 앞의 + 나 - 등)가 있어 올리지 않았습니다. feat/수업-자료처럼 써 주세요.',
      suggestion: raw.includes(UNSAFE_REMOTE) ? null : suggestFeatureBranch(context.current, context.slug),
      detail: raw,
    };
  }
  const rules: ReadonlyArray<readonly [RegExp, string]> = [
    [/nothing to commit|nothing added to commit|no changes added to commit/, '커밋할 변경 사항이 없습니다. 파일을 고친 뒤 다시 커밋해 주세요.'],
    [/Please tell me who you are|empty ident name|unable to auto-detect email/, 'git에 선생님의 이름과 이메일이 설정되어 있지 않아 커밋하지 못했습니다. 터미널에서 git config --global user.name "이름" 과 git config --global user.email "메일 주소"로 설정한 뒤 다시 시도해 주세요.'],
    [/does not appear to be a git repository|No such remote|repository .* not found|Could not read from remote repository/, '원격 저장소를 찾을 수 없습니다. 원격 저장소 이름이나 주소가 맞는지 확인해 주세요.'],
    [/terminal prompts disabled|could not read Username|Authentication failed|Permission denied \(publickey/, '원격 저장소에 로그인하지 못했습니다. 이 컴퓨터에 git 로그인 정보(토큰이나 SSH 키)가 설정되어 있는지 확인해 주세요.'],
    [/\[rejected\]|non-fast-forward|fetch first/, '원격 저장소에 이 컴퓨터에 없는 새 내용이 있어 올리지 못했습니다. 다른 이름의 feat/ 브랜치로 올리거나 원격의 내용을 먼저 받아 주세요.'],
    [/Could not resolve host|unable to access/, '원격 저장소에 연결하지 못했습니다. 인터넷 연결과 저장소 주소를 확인해 주세요.'],
    [/src refspec .* does not match any/, '올릴 브랜치가 이 프로젝트에 없습니다. 브랜치 이름을 확인하거나 먼저 커밋해 주세요.'],
    [/executable file not found/, '이 컴퓨터에서 git 프로그램을 찾을 수 없습니다. git을 설치한 뒤 다시 시도해 주세요.'],
  ];
  // Only git's own words count: the command line before them may hold the commit message.
  const marker = raw.lastIndexOf(' 실패: ');
  const said = marker >= 0 ? raw.slice(marker) : raw;
  for (const [pattern, text] of rules) {
    if (pattern.test(said)) return { text, suggestion: null, detail: raw };
  }
  return { text: raw || '알 수 없는 오류가 발생했습니다.', suggestion: null, detail: null };
}

/** What a refused commit answered beside its error: a code to key on and git's own words. */
export interface CommitRefusal {
  code: 'identity' | 'nothing-to-commit' | 'hook-refused' | 'failed';
  gitOutput: string;
}

/** The back end's commit reply that came with a failure; null when it is not one. */
export function commitRefusalOf(result: unknown): CommitRefusal | null {
  if (!result || typeof result !== 'object') return null;
  const r = result as Record<string, unknown>;
  if (r.ok !== false) return null;
  const code = r.code === 'identity' || r.code === 'nothing-to-commit' || r.code === 'hook-refused' ? r.code : 'failed';
  return { code, gitOutput: typeof r.gitOutput === 'string' ? r.gitOutput : '' };
}

export const IDENTITY_QUESTION_TEXT =
  '커밋에 남길 선생님의 이름과 이메일을 한 번만 알려 주세요. 이 프로젝트의 저장소에만 저장되고, 다른 프로젝트나 컴퓨터 전체 설정은 바뀌지 않습니다.';
export const NOTHING_TO_COMMIT_TEXT =
  '커밋할 변경 사항이 없습니다. 마지막 커밋 뒤로 바뀐 파일이 없어 새 커밋을 만들지 않았습니다. 파일을 고치고 저장한 뒤 다시 커밋해 주세요.';

export const HOOK_REFUSED_TEXT =
  '커밋하지 않았습니다. 바꾼 내용에 비밀 키나 개인정보로 보이는 값이 있어 프로젝트의 커밋 검사가 막았습니다. 그 줄을 지운 뒤 다시 커밋하세요.';

/** A failed commit: by the code the back end answered, else by its message. */
export function explainCommitFailure(raw: string, result: unknown, context: { branch: string; current: string; slug: string }): GitFailure & { askIdentity: boolean } {
  const refusal = commitRefusalOf(result);
  if (refusal?.code === 'nothing-to-commit') {
    return { text: NOTHING_TO_COMMIT_TEXT, suggestion: null, detail: refusal.gitOutput || raw, askIdentity: false };
  }
  if (refusal?.code === 'hook-refused') {
    // The back end's message says in Korean what the hook found and where; its words go under 자세히.
    return { text: raw || HOOK_REFUSED_TEXT, suggestion: null, detail: refusal.gitOutput || null, askIdentity: false };
  }
  if (refusal?.code === 'identity') {
    return { text: IDENTITY_QUESTION_TEXT, suggestion: null, detail: null, askIdentity: true };
  }
  return { ...explainGitFailure(raw, context), askIdentity: false };
}

/** Why the name and e-mail cannot be stored, in Korean; null when they can. */
export function identityProblem(name: string, email: string): string | null {
  const n = name.trim();
  const e = email.trim();
  if (!n) return '이름을 입력해 주세요.';
  if (/[<>\n\r]/.test(n)) return '이름에 줄바꿈이나 < > 를 쓸 수 없습니다.';
  if (!/^[^\s@<>]+@[^\s@<>]+$/.test(e)) return '이메일은 name@example.kr 처럼 하나의 주소로 입력해 주세요.';
  return null;
}
