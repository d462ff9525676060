// "배포 기록": the project's published tavelund deployments, newest first.
import controls from '../../../ui/common/controls.module.css';
import type { Explanation } from '../../../api/explanations';
import { historyRows } from './history';
import type { CloudApp, DeploymentRecord } from './replies';
import styles from './DeployPanel.module.css';

export type HistoryState =
  | { kind: 'loading' }
  | { kind: 'ready'; records: DeploymentRecord[] }
  | { kind: 'failed'; problem: Explanation };

export function DeployHistory({ history, apps, onReload }: { history: HistoryState; apps: CloudApp[] | null; onReload(): void }) {
  return (
    <section class={styles.section} aria-labelledby="deploy-history-title" data-testid="deploy-history">
      <div class={styles.row}>
        <h3 id="deploy-history-title" class={styles.sectionTitle}>
          <i class="fi-rr-time-past" aria-hidden="true" /> 배포 기록
        </h3>
        <button type="button" class={controls.button} disabled={history.kind === 'loading'} onClick={onReload}>
          <i class="fi-rr-refresh" aria-hidden="true" /> 새로 고침
        </button>
      </div>
      {history.kind === 'loading' && <p class={controls.hint}>배포 기록을 불러오는 중…</p>}
      {history.kind === 'failed' && (
        <div class={styles.bad} role="alert">
          <p>
            <i class="fi-rr-triangle-warning" aria-hidden="true" /> <strong>문제:</strong> 배포 기록을 불러오지 못했습니다. {history.problem.text}
          </p>
          {history.problem.detail && (
            <details>
              <summary>자세히</summary>
              <code>{history.problem.detail}</code>
            </details>
          )}
        </div>
      )}
      {history.kind === 'ready' && history.records.length === 0 && (
        <p class={controls.hint} data-testid="deploy-history-empty">
          아직 tavelund 앱으로 게시한 기록이 없습니다. 웹훅과 Git 배포는 여기에 기록되지 않습니다.
        </p>
      )}
      {history.kind === 'ready' && history.records.length > 0 && (
        <ol class={styles.history} aria-label="이 프로젝트의 tavelund 배포 기록, 최근 것부터">
          {historyRows(history.records, apps).map((row) => (
            <li key={row.key} class={styles.historyItem} data-testid="deploy-history-row">
              <p class={styles.historyHead}>
                {row.isoTime ? <time dateTime={row.isoTime}>{row.when}</time> : <span>{row.when}</span>}
                <span>{row.app}</span>
                <span>{row.revision}</span>
              </p>
              <dl class={styles.historyFacts}>
                <dt>주소</dt>
                <dd class={styles.address}>
                  {row.link ? (
                    <a href={row.link} target="_blank" rel="noopener noreferrer">
                      {row.address}
                    </a>
                  ) : (
                    row.address
                  )}
                </dd>
                <dt>요약값</dt>
                <dd>
                  <code title={row.fullDigest}>{row.digest}</code>
                </dd>
              </dl>
            </li>
          ))}
        </ol>
      )}
    </section>
  );
}
