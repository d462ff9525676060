// Runs one command at a time in the project folder and shows each run: the command, its output
// as plain text, the exit code and duration, or the policy's reason when it was refused. While a
// command runs the panel shows a running indicator and the time elapsed.
import type { JSX } from 'preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import { runTerminal } from './api';
import { describeRun, stateFromError, type TerminalRun } from './terminalRun';
import { useNow } from '../../ui/common/useElapsed';
import controls from '../../ui/common/controls.module.css';
import styles from './TerminalPanel.module.css';

interface Props {
  slug: string;
  /** After every run, since commands such as a build change the project's files. */
  onFinished(): void;
}

const KEPT_RUNS = 20;
let nextRunId = 1;

export function TerminalPanel({ slug, onFinished }: Props) {
  const [command, setCommand] = useState('');
  const [runs, setRuns] = useState<TerminalRun[]>([]);
  const running = runs.some((r) => r.state.kind === 'running');
  const now = useNow(running);
  const logRef = useRef<HTMLOListElement>(null);
  const mounted = useRef(true);
  useEffect(() => () => void (mounted.current = false), []);

  useEffect(() => {
    logRef.current?.lastElementChild?.scrollIntoView?.({ block: 'end' });
  }, [runs]);

  const run = async (event: JSX.TargetedEvent<HTMLFormElement>) => {
    event.preventDefault();
    const text = command.trim();
    if (!text || running) return;
    const id = nextRunId++;
    setRuns((list) => [...list, { id, command: text, state: { kind: 'running' as const, startedAt: Date.now() } }].slice(-KEPT_RUNS));
    setCommand('');
    let state: TerminalRun['state'];
    try {
      state = { kind: 'finished', result: await runTerminal(slug, text) };
    } catch (reason) {
      state = stateFromError(reason);
    }
    if (!mounted.current) return;
    setRuns((list) => list.map((r) => (r.id === id ? { ...r, state } : r)));
    onFinished();
  };

  return (
    <section class={styles.panel} aria-label="터미널">
      <div class={styles.bar}>
        <h2>
          <i class="fi-rr-terminal" aria-hidden="true" /> 터미널
        </h2>
        <span class={controls.hint}>명령은 프로젝트 폴더에서 실행되며 60초가 지나면 중단됩니다.</span>
        {runs.length > 0 && !running && (
          <button type="button" class={controls.button} onClick={() => setRuns([])}>
            지우기
          </button>
        )}
      </div>
      {/* Focusable so the keyboard can scroll a long log. */}
      <ol ref={logRef} class={styles.log} aria-label="실행 기록" aria-live="polite" tabIndex={0}>
        {runs.map((r) => {
          const view = describeRun(r.state, now);
          return (
            <li key={r.id} class={styles.run} data-tone={view.tone} data-testid="terminal-run">
              <div class={styles.command}>
                <span aria-hidden="true">$</span> <code>{r.command}</code>
              </div>
              {view.output && <pre class={styles.output}>{view.output}</pre>}
              {view.detail && (
                <p class={styles.detail} data-testid="terminal-detail">
                  {view.detail}
                </p>
              )}
              <p class={styles.summary} data-testid="terminal-summary" role={view.tone === 'running' ? 'status' : undefined}>
                {view.tone === 'running' && <i class={`fi-rr-spinner ${styles.spin}`} aria-hidden="true" />}
                {view.tone === 'refused' && <i class="fi-rr-ban" aria-hidden="true" />}
                {view.summary}
              </p>
            </li>
          );
        })}
      </ol>
      <form class={styles.prompt} onSubmit={run}>
        <label class={styles.label} for="terminal-command">
          명령
        </label>
        <input
          id="terminal-command"
          lang="ko"
          spellcheck={false}
          autoComplete="off"
          placeholder="예: npm run build"
          value={command}
          onInput={(e) => setCommand(e.currentTarget.value)}
        />
        <button type="submit" class={controls.primary} disabled={running || command.trim() === ''}>
          {running ? '실행 중…' : '실행'}
        </button>
      </form>
    </section>
  );
}
