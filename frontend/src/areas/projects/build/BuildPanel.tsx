// Builds the project: the suggested command (editable), a build button, a running indicator with
// the time so far, the build's output in a scrollable log, and then either the build output's
// summary or, for a failed build, why it failed in Korean. A successful build is announced on
// window so the preview reloads.
import { useEffect, useRef, useState } from 'preact/hooks';
import type { JSX } from 'preact';
import { detectBuild, getArtifacts, runBuild, type ArtifactSummary } from './api';
import {
  approvalQuestion,
  artifactSummaryText,
  BUILD_TIME_LIMIT_SECONDS,
  buildStateFromError,
  describeBuild,
  type BuildState,
} from './buildRun';
import { useNow } from '../../../ui/common/useElapsed';
import { useSandbox } from '../../../api/sandbox';
import { useConfirm } from '../../../ui/common/ConfirmDialog';
import { ApprovalBody } from '../../../ui/common/Sandbox';
import { announceBuildFinished } from '../projectEvents';
import type { ToolPanelProps } from '../tools/tools';
import controls from '../../../ui/common/controls.module.css';
import styles from './BuildPanel.module.css';
import './icons.css';


const SHOWN_FILES = 50;

export function BuildPanel({ project }: ToolPanelProps) {
  const { slug } = project;
  const [detected, setDetected] = useState<string | null>(null);
  const [command, setCommand] = useState('');
  const [state, setState] = useState<BuildState>({ kind: 'idle' });
  const [previous, setPrevious] = useState<ArtifactSummary | null>(null);
  const [confirmElement, confirm] = useConfirm();
  const sandbox = useSandbox();
  const running = state.kind === 'running';
  const now = useNow(running);
  const mounted = useRef(true);
  const outputRef = useRef<HTMLPreElement>(null);
  useEffect(() => () => void (mounted.current = false), []);

  useEffect(() => {
    detectBuild(slug)
      .then((found) => {
        if (!mounted.current) return;
        setDetected(found);
        setCommand((typed) => typed || found);
      })
      .catch(() => mounted.current && setDetected(''));
    // An earlier build's output, if there is one; no dist yet is the usual case, not a failure.
    getArtifacts(slug)
      .then((a) => mounted.current && setPrevious(a))
      .catch(() => undefined);
  }, [slug]);

  const view = describeBuild(state, now);
  useEffect(() => {
    const log = outputRef.current;
    if (log) log.scrollTop = log.scrollHeight;
  }, [view.output]);

  const build = async (event: JSX.TargetedEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (running) return;
    const text = command.trim();
    let next = await start(text, false);
    // The back end wants the teacher's yes first (a computer that cannot confine commands, or a
    // typed command the policy does not know): ask, and build only on yes.
    const question = mounted.current ? approvalQuestion(next) : null;
    if (question) {
      setState({ kind: 'idle' });
      if (!(await ask(question.command, question.reason))) {
        if (mounted.current) setState({ kind: 'declined', command: question.command });
        return;
      }
      next = await start(text, true);
    }
    if (!mounted.current) return;
    setState(next);
    if (next.kind === 'finished' && next.result.success && !next.error) {
      setPrevious(next.result.artifacts ?? null);
      announceBuildFinished(slug);
    }
  };

  const start = async (text: string, approved: boolean): Promise<BuildState> => {
    setState({ kind: 'running', command: text || detected || '', startedAt: Date.now() });
    try {
      return { kind: 'finished', result: await runBuild(slug, text, approved), error: '' };
    } catch (reason) {
      return buildStateFromError(reason);
    }
  };

  const ask = (text: string, reason: string) =>
    confirm({
      title: '이 빌드를 실행할까요?',
      message: reason,
      confirmLabel: '빌드 실행',
      body: <ApprovalBody command={text} testId="build-approval-command" sandbox={sandbox} />,
    });

  const artifacts = view.artifacts ?? (state.kind === 'idle' || state.kind === 'declined' ? previous : null);
  const files = artifacts?.files ?? [];

  return (
    <section class={styles.panel} aria-label="빌드">
      {confirmElement}
      <form class={styles.form} onSubmit={build}>
        <label class={controls.field}>
          빌드 명령
          <input
            value={command}
            spellcheck={false}
            autoComplete="off"
            placeholder={detected === '' ? '예: npm run build' : '빌드 명령을 찾는 중…'}
            aria-describedby="build-command-hint"
            onInput={(e) => setCommand(e.currentTarget.value)}
            data-testid="build-command"
          />
        </label>
        <p id="build-command-hint" class={controls.hint}>
          {detected === null
            ? '프로젝트에 맞는 빌드 명령을 찾는 중입니다…'
            : detected
              ? '프로젝트 파일을 보고 찾은 명령입니다. 바꿔서 실행할 수도 있습니다.'
              : '자동으로 찾은 빌드 명령이 없습니다. 명령을 직접 입력해 주세요.'}{' '}
          빌드는 프로젝트 폴더에서 실행되며 {BUILD_TIME_LIMIT_SECONDS}초가 지나면 중단됩니다.
        </p>
        <div class={styles.actions}>
          <button type="submit" class={controls.primary} disabled={running}>
            <i class={running ? `fi-rr-spinner ${styles.spin}` : 'fi-rr-hammer'} aria-hidden="true" /> {running ? '빌드 중…' : '빌드'}
          </button>
          <p class={styles.summary} role="status" data-tone={view.tone} data-testid="build-summary">
            {view.summary}
          </p>
        </div>
      </form>
      {view.reason && (
        <div class={styles.reason} role="alert" data-testid="build-reason">
          <i class="fi-rr-exclamation" aria-hidden="true" />
          <div>
            <p>{view.reason}</p>
            {view.original && (
              <details>
                <summary>자세히</summary>
                <code data-testid="build-original">{view.original}</code>
              </details>
            )}
          </div>
        </div>
      )}
      {(state.kind === 'finished' || running) && (
        <div class={styles.logBox}>
          <h3 class={styles.heading}>출력</h3>
          <pre ref={outputRef} class={styles.output} tabIndex={0} aria-label="빌드 출력" data-testid="build-output">
            {running ? '빌드가 끝나면 출력이 여기에 나옵니다…' : view.output || '(출력 없음)'}
          </pre>
        </div>
      )}
      {artifacts && (
        <div class={styles.artifacts} data-testid="build-artifacts">
          <h3 class={styles.heading}>{state.kind === 'idle' ? '지난 빌드 결과물' : '빌드 결과물'}</h3>
          <p>
            <strong>{artifactSummaryText(artifacts)}</strong> · <code>{artifacts.distPath}</code>
          </p>
          {files.length > 0 ? (
            <ul class={styles.files} aria-label="결과물 파일">
              {files.slice(0, SHOWN_FILES).map((f) => (
                <li key={f}>{f}</li>
              ))}
              {files.length > SHOWN_FILES && <li>… 외 {files.length - SHOWN_FILES}개</li>}
            </ul>
          ) : (
            <p class={controls.hint}>dist 폴더가 비어 있습니다.</p>
          )}
        </div>
      )}
    </section>
  );
}
