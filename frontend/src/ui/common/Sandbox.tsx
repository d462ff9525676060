// How the confinement of commands is shown: the short "where this command may reach" block of an
// approval card, and the calm notice of a computer that offers weaker protection. Both draw
// nothing while the back end has not said what confines commands.
import type { SandboxInfo } from '../../api/sandbox';
import { sandboxScope } from '../../api/sandbox';
import styles from './Sandbox.module.css';

/** What a card that asks to run a command shows: the command as it will run, and where the
 * sandbox lets it reach. */
export function ApprovalBody({ command, testId, sandbox }: { command: string; testId: string; sandbox: SandboxInfo | null }) {
  return (
    <>
      <pre class={styles.pending} data-testid={testId}>
        {command}
      </pre>
      <SandboxScopeView sandbox={sandbox} />
    </>
  );
}

/** What the sandbox will and won't let the command touch, for a card that asks to run it. */
export function SandboxScopeView({ sandbox }: { sandbox: SandboxInfo | null }) {
  const scope = sandboxScope(sandbox);
  if (!scope) return null;
  return (
    <section class={scope.weaker ? `${styles.scope} ${styles.unconfined}` : styles.scope} aria-label="명령이 닿을 수 있는 곳" data-testid="sandbox-scope">
      <p class={styles.summary}>
        <i class={scope.weaker ? 'fi-rr-exclamation' : 'fi-rr-shield-check'} aria-hidden="true" /> {scope.summary}
      </p>
      {scope.canWrite.length > 0 && (
        <p class={styles.row} data-testid="sandbox-can-write">
          <strong>쓸 수 있는 곳</strong> {scope.canWrite.join(' · ')}
        </p>
      )}
      {scope.cannotRead.length > 0 && (
        <p class={styles.row} data-testid="sandbox-cannot-read">
          <strong>읽을 수 없는 곳</strong> {scope.cannotRead.join(' · ')}
        </p>
      )}
      {scope.notice && <p class={styles.row}>{scope.notice}</p>}
    </section>
  );
}

/** The weaker-protection notice; nothing when commands are confined or the mode is unknown. */
export function WeakerProtectionNotice({ sandbox, compact = false }: { sandbox: SandboxInfo | null; compact?: boolean }) {
  if (!sandbox?.weaker) return null;
  return (
    <div class={compact ? `${styles.notice} ${styles.compact}` : styles.notice} role="note" aria-label="보호가 약한 컴퓨터" data-testid="weaker-notice">
      <i class="fi-rr-info" aria-hidden="true" />
      <p>
        <strong>이 컴퓨터에서는 보호가 약합니다.</strong> {sandbox.notice}
      </p>
    </div>
  );
}
