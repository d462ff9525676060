// The project's repository: the branch, the changed and new files, a commit of everything with
// the teacher's message, and a push to a feat/ branch. The branch field starts at the current
// branch; a push to main or master is refused by the back end and explained here, with a feat/
// name to use instead.
import { useCallback, useEffect, useRef, useState } from 'preact/hooks';
import type { JSX } from 'preact';
import { InvokeError, messageOf } from '../../../api/invoke';
import { gitCommit, gitPush, gitSetIdentity, gitStatus, type GitStatus } from './api';
import { explainCommitFailure, explainGitFailure, identityProblem, IDENTITY_QUESTION_TEXT, type GitFailure } from './gitWork';
import { BUILD_FINISHED_EVENT, useProjectEvents } from '../projectEvents';
import type { ToolPanelProps } from '../tools/tools';
import controls from '../../../ui/common/controls.module.css';
import styles from './GitPanel.module.css';
import '../build/icons.css';


type Outcome = { tone: 'success'; text: string } | ({ tone: 'failure' } & GitFailure) | null;

const rawOf = (reason: unknown) => (reason instanceof InvokeError ? reason.rawMessage : messageOf(reason));

function FileList({ title, files, testId }: { title: string; files: string[]; testId: string }) {
  return (
    <div class={styles.group}>
      <h3 class={styles.heading}>
        {title} ({files.length})
      </h3>
      <ul class={styles.files} data-testid={testId}>
        {files.map((f) => (
          <li key={f} title={f}>
            {f}
          </li>
        ))}
      </ul>
    </div>
  );
}

/** Asks once who commits; the answer is kept in the project's own repository. */
function IdentityForm({ slug, onSaved }: { slug: string; onSaved: () => void }) {
  const [name, setName] = useState('');
  const [email, setEmail] = useState('');
  const [problem, setProblem] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const save = async (event: JSX.TargetedEvent<HTMLFormElement>) => {
    event.preventDefault();
    const local = identityProblem(name, email);
    if (local) return setProblem(local);
    setSaving(true);
    try {
      await gitSetIdentity(slug, name.trim(), email.trim());
      setProblem(null);
      onSaved();
    } catch (reason) {
      setProblem(reason instanceof InvokeError ? reason.rawMessage : messageOf(reason));
    } finally {
      setSaving(false);
    }
  };
  return (
    <form class={styles.form} onSubmit={save} noValidate data-testid="git-identity" aria-label="커밋할 사람">
      <p>{IDENTITY_QUESTION_TEXT}</p>
      <div class={styles.row}>
        <label class={controls.field}>
          이름
          <input value={name} autoComplete="name" placeholder="김선생" onInput={(e) => setName(e.currentTarget.value)} />
        </label>
        <label class={controls.field}>
          이메일
          <input value={email} type="email" autoComplete="email" spellcheck={false} placeholder="teacher@school.kr" onInput={(e) => setEmail(e.currentTarget.value)} />
        </label>
      </div>
      {problem && (
        <p class={styles.failure} role="alert">
          {problem}
        </p>
      )}
      <div>
        <button type="submit" class={controls.primary} disabled={saving}>
          <i class="fi-rr-user" aria-hidden="true" /> {saving ? '저장 중…' : '이름과 이메일 저장'}
        </button>
      </div>
    </form>
  );
}

export function GitPanel({ project }: ToolPanelProps) {
  const { slug } = project;
  const [status, setStatus] = useState<GitStatus | null>(null);
  const [loadFailure, setLoadFailure] = useState<GitFailure | null>(null);
  const [message, setMessage] = useState('');
  const [remote, setRemote] = useState('');
  const [branch, setBranch] = useState('');
  const branchTouched = useRef(false);
  const [busy, setBusy] = useState<'commit' | 'push' | null>(null);
  const [outcome, setOutcome] = useState<Outcome>(null);
  const [askIdentity, setAskIdentity] = useState(false);
  const mounted = useRef(true);
  useEffect(() => () => void (mounted.current = false), []);

  const current = status?.currentBranch ?? '';
  const context = { branch, current, slug };

  const refresh = useCallback(async () => {
    try {
      const next = await gitStatus(slug);
      if (!mounted.current) return;
      setStatus(next);
      setLoadFailure(null);
      setAskIdentity(next.identityMissing === true);
      if (!branchTouched.current) setBranch(next.currentBranch === 'detached' ? '' : next.currentBranch);
    } catch (reason) {
      if (mounted.current) setLoadFailure(explainGitFailure(rawOf(reason), { branch: '', current: '', slug }));
    }
  }, [slug]);

  useEffect(() => void refresh(), [refresh]);
  // A build writes dist/ and may change what git lists.
  useProjectEvents(slug, [BUILD_FINISHED_EVENT], refresh);

  const commit = async (event: JSX.TargetedEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (busy) return;
    setBusy('commit');
    setOutcome(null);
    try {
      await gitCommit(slug, message);
      if (!mounted.current) return;
      const title = message.trim().split('\n')[0];
      setOutcome({ tone: 'success', text: title ? `커밋했습니다: ${title}` : '커밋했습니다 (날짜가 들어간 기본 메시지).' });
      setMessage('');
    } catch (reason) {
      if (mounted.current) {
        const result = reason instanceof InvokeError ? reason.result : undefined;
        const failure = explainCommitFailure(rawOf(reason), result, context);
        if (failure.askIdentity) setAskIdentity(true);
        else setOutcome({ tone: 'failure', ...failure });
      }
    } finally {
      if (mounted.current) setBusy(null);
    }
    await refresh();
  };

  const push = async (event: JSX.TargetedEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (busy) return;
    setBusy('push');
    setOutcome(null);
    const target = branch.trim() || current;
    try {
      await gitPush(slug, remote.trim() === '' ? '' : remote, branch);
      if (!mounted.current) return;
      setOutcome({ tone: 'success', text: `'${target}' 브랜치를 ${remote.trim() || 'origin'}에 올렸습니다.` });
    } catch (reason) {
      if (mounted.current) setOutcome({ tone: 'failure', ...explainGitFailure(rawOf(reason), context) });
    } finally {
      if (mounted.current) setBusy(null);
    }
  };

  const takeSuggestion = (name: string) => {
    branchTouched.current = true;
    setBranch(name);
    setOutcome(null);
  };

  const modified = status?.modifiedFiles ?? [];
  const untracked = status?.untrackedFiles ?? [];

  return (
    <section class={styles.panel} aria-label="Git">
      <div class={styles.bar}>
        <p class={styles.branch} data-testid="git-branch">
          <i class="fi-rr-code-branch" aria-hidden="true" /> 현재 브랜치: <strong>{status ? current : '…'}</strong>
        </p>
        <button type="button" class={controls.button} onClick={() => void refresh()}>
          <i class="fi-rr-refresh" aria-hidden="true" /> 새로 고침
        </button>
      </div>
      {loadFailure && (
        <div class={styles.failure} role="alert">
          <p>git 상태를 읽지 못했습니다. {loadFailure.text}</p>
          {loadFailure.detail && (
            <details>
              <summary>자세히</summary>
              <code>{loadFailure.detail}</code>
            </details>
          )}
        </div>
      )}
      {status && (
        <div class={styles.changes} data-testid="git-changes">
          {status.clean ? (
            <p class={controls.hint}>변경 사항이 없습니다. 모든 파일이 커밋되어 있습니다.</p>
          ) : (
            <>
              {modified.length > 0 && <FileList title="바뀐 파일" files={modified} testId="git-modified" />}
              {untracked.length > 0 && <FileList title="새 파일 (아직 git이 모르는 파일)" files={untracked} testId="git-untracked" />}
            </>
          )}
        </div>
      )}
      {askIdentity && (
        <IdentityForm
          slug={slug}
          onSaved={() => {
            setAskIdentity(false);
            setOutcome({ tone: 'success', text: '이름과 이메일을 이 프로젝트에 저장했습니다. 이제 커밋할 수 있습니다.' });
            void refresh();
          }}
        />
      )}
      <form class={styles.form} onSubmit={commit}>
        <label class={controls.field}>
          커밋 메시지
          <textarea
            class={styles.message}
            rows={3}
            value={message}
            placeholder="예: 3단원 퀴즈 문제 추가"
            aria-describedby="git-message-hint"
            onInput={(e) => setMessage(e.currentTarget.value)}
          />
        </label>
        <p id="git-message-hint" class={controls.hint}>
          바뀐 파일과 새 파일을 모두 담아 커밋합니다. 비워 두면 "chore: update project (날짜 시각)"으로 커밋합니다.
        </p>
        <div>
          <button type="submit" class={controls.primary} disabled={busy !== null || !status || askIdentity}>
            <i class="fi-rr-code-commit" aria-hidden="true" /> {busy === 'commit' ? '커밋 중…' : '커밋'}
          </button>
        </div>
      </form>
      <form class={styles.form} onSubmit={push}>
        <div class={styles.row}>
          <label class={controls.field}>
            브랜치
            <input
              value={branch}
              spellcheck={false}
              autoComplete="off"
              placeholder={current || 'feat/수업-자료'}
              aria-describedby="git-branch-hint"
              onInput={(e) => {
                branchTouched.current = true;
                setBranch(e.currentTarget.value);
              }}
            />
          </label>
          <label class={controls.field}>
            원격 저장소
            <input
              value={remote}
              spellcheck={false}
              autoComplete="off"
              placeholder="origin"
              aria-describedby="git-branch-hint"
              onInput={(e) => setRemote(e.currentTarget.value)}
            />
          </label>
        </div>
        <p id="git-branch-hint" class={controls.hint}>
          main에는 바로 올릴 수 없습니다. feat/로 시작하는 브랜치에 올려 주세요. 원격 저장소를 비워 두면 origin에 올립니다.
        </p>
        <div>
          <button type="submit" class={controls.button} disabled={busy !== null}>
            <i class="fi-rr-cloud-upload" aria-hidden="true" /> {busy === 'push' ? '올리는 중…' : '올리기 (push)'}
          </button>
        </div>
      </form>
      {outcome?.tone === 'success' && (
        <p class={styles.success} role="status" data-testid="git-outcome">
          <i class="fi-rr-check" aria-hidden="true" /> {outcome.text}
        </p>
      )}
      {outcome?.tone === 'failure' && (
        <div class={styles.failure} role="alert" data-testid="git-outcome">
          <p>{outcome.text}</p>
          {outcome.suggestion && outcome.suggestion !== branch.trim() && (
            <button type="button" class={controls.button} onClick={() => takeSuggestion(outcome.suggestion as string)}>
              브랜치 이름을 '{outcome.suggestion}'(으)로 바꾸기
            </button>
          )}
          {outcome.detail && (
            <details>
              <summary>자세히</summary>
              <code data-testid="git-original">{outcome.detail}</code>
            </details>
          )}
        </div>
      )}
    </section>
  );
}
