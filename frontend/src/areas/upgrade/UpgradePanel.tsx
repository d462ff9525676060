// "업데이트": the running version, the check against the release server, the candidate with its
// release notes and size, the download with its progress (getState polled while it runs) and the
// hand-off to the installer after a confirmation. Every failure is told in Korean with the back
// end's own words kept visible, since that is what support asks for.
import { useEffect, useRef, useState } from 'preact/hooks';
import { useConfirm } from '../../ui/common/ConfirmDialog';
import controls from '../../ui/common/controls.module.css';
import { applyUpdate, checkForUpdates, downloadUpdate, getUpgradeState } from './api';
import {
  actionsFor,
  explainUpdateFailure,
  formatBytes,
  formatPublished,
  progressPercent,
  statusLabel,
  type UpgradeState,
} from './upgrade';
import styles from './UpgradePanel.module.css';

/** How often the screen asks for the state while a download runs. */
const POLL_MS = 250;

type Step = 'check' | 'download' | 'apply' | null;

/** The status a step shows from its first moment, before the back end's state catches up. */
const STEP_STATUS = { check: 'checking', download: 'downloading', apply: 'applying' } as const;

export function UpgradePanel() {
  const [state, setState] = useState<UpgradeState | null>(null);
  const [working, setWorking] = useState<Step>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [upToDate, setUpToDate] = useState<string | null>(null);
  const [applied, setApplied] = useState(false);
  const [confirmDialog, confirm] = useConfirm();
  const alive = useRef(true);

  const refresh = async () => {
    const next = await getUpgradeState();
    if (alive.current) setState(next);
    return next;
  };

  useEffect(() => {
    alive.current = true;
    void refresh().then((s) => {
      // Another window's download is still running: follow it to its end.
      if (s.status === 'downloading') follow((next) => next.status !== 'downloading');
    });
    return () => {
      alive.current = false;
    };
  }, []);

  /**
   * Polls getState until `done` says so for the latest state; the returned stopper ends it early.
   * The first answer may still be the state from before the call began, so only `done` ends it.
   */
  const follow = (done: (latest: UpgradeState) => boolean) => {
    let stopped = false;
    const tick = async () => {
      if (stopped || !alive.current) return;
      const s = await refresh();
      if (stopped || done(s)) return;
      setTimeout(() => void tick(), POLL_MS);
    };
    void tick();
    return () => {
      stopped = true;
    };
  };

  const check = async () => {
    setWorking('check');
    setFailure(null);
    setUpToDate(null);
    setApplied(false);
    const { reply, error } = await checkForUpdates();
    const s = await refresh();
    setWorking(null);
    if (error !== null) {
      setFailure(error);
      return;
    }
    if (reply && !reply.available) setUpToDate(s.currentVersion);
  };

  const download = async () => {
    setWorking('download');
    setFailure(null);
    setUpToDate(null);
    const stop = follow(() => false);
    const error = await downloadUpdate();
    stop();
    await refresh();
    setWorking(null);
    if (error !== null) setFailure(error);
  };

  const install = async () => {
    const version = state?.candidate?.version ?? '';
    const yes = await confirm({
      title: '설치하고 다시 시작할까요?',
      message: `에디터를 v${version}(으)로 바꾸고 다시 시작합니다. 저장하지 않은 내용이 있으면 먼저 저장해 주세요. 설치하는 동안 에디터 창이 잠시 닫힙니다.`,
      confirmLabel: '설치하고 다시 시작',
    });
    if (!yes) return;
    setWorking('apply');
    setFailure(null);
    const error = await applyUpdate();
    await refresh();
    setWorking(null);
    if (error !== null) setFailure(error);
    else setApplied(true);
  };

  if (state === null) {
    return (
      <section class={styles.panel} aria-labelledby="upgrade-title">
        <h1 id="upgrade-title">업데이트</h1>
        <p class={styles.muted}>업데이트 상태를 확인하는 중입니다…</p>
      </section>
    );
  }

  const actions = actionsFor(state, working !== null);
  // While a step runs, the error of the one before is no longer news.
  const shownFailure = failure ?? (working === null ? state.lastError : undefined) ?? null;
  const candidate = state.hasUpdate ? state.candidate : undefined;
  const downloading = working === 'download' || state.status === 'downloading';

  return (
    <section class={styles.panel} aria-labelledby="upgrade-title">
      <h1 id="upgrade-title">업데이트</h1>

      <div class={styles.card} data-testid="upgrade-current">
        <div class={styles.current}>
          <div>
            <p class={styles.label}>지금 쓰는 버전</p>
            <p class={styles.version} data-testid="upgrade-current-version">
              v{state.currentVersion}
            </p>
            <p class={styles.muted} role="status" aria-live="polite" data-testid="upgrade-status">
              {statusLabel(working === null ? state.status : STEP_STATUS[working])}
            </p>
          </div>
          <button type="button" class={controls.button} disabled={!actions.check} onClick={() => void check()}>
            <i class="fi-rr-refresh" aria-hidden="true" /> {working === 'check' ? '확인하는 중…' : '업데이트 확인'}
          </button>
        </div>
        {upToDate !== null && (
          <p class={styles.good} data-testid="upgrade-up-to-date">
            최신 버전(v{upToDate})을 쓰고 있습니다. 새 업데이트가 없습니다.
          </p>
        )}
      </div>

      {candidate && (
        <div class={styles.card} data-testid="upgrade-candidate" aria-labelledby="upgrade-candidate-title">
          <h2 id="upgrade-candidate-title">새 버전 v{candidate.version}</h2>
          <dl class={styles.facts}>
            <dt>크기</dt>
            <dd data-testid="upgrade-size">{candidate.size ? formatBytes(candidate.size) : '알 수 없음'}</dd>
            {candidate.publishedAt && (
              <>
                <dt>발표일</dt>
                <dd>{formatPublished(candidate.publishedAt)}</dd>
              </>
            )}
          </dl>
          <h3>달라진 점</h3>
          <p class={styles.notes} data-testid="upgrade-release-notes">
            {candidate.releaseNotes?.trim() || '이 버전에 대한 설명이 없습니다.'}
          </p>
          {downloading && <Progress done={state.downloadedBytes} total={state.totalBytes || candidate.size} />}
          {state.stagedInstallerPath && !downloading && (
            <p class={styles.good} data-testid="upgrade-staged">
              내려받은 파일의 서명과 체크섬을 확인했습니다. 설치할 준비가 되었습니다.
            </p>
          )}
          <div class={styles.actions}>
            <button type="button" class={controls.button} disabled={!actions.download} onClick={() => void download()}>
              <i class="fi-rr-download" aria-hidden="true" /> {downloading ? '내려받는 중…' : '내려받기'}
            </button>
            <button type="button" class={controls.primary} disabled={!actions.install} onClick={() => void install()}>
              <i class="fi-rr-refresh" aria-hidden="true" /> 설치하고 다시 시작
            </button>
          </div>
        </div>
      )}

      {applied && (
        <div class={styles.card} role="status" data-testid="upgrade-applied">
          <p>설치를 시작했습니다. 잠시 뒤 에디터가 닫히고 새 버전으로 다시 시작됩니다.</p>
        </div>
      )}

      {shownFailure && <Failure message={shownFailure} />}
      {confirmDialog}
    </section>
  );
}

function Progress({ done, total }: { done?: number; total?: number }) {
  const percent = progressPercent(done, total);
  return (
    <div class={styles.progress} data-testid="upgrade-progress">
      <progress
        max={100}
        value={percent ?? undefined}
        aria-label="내려받기 진행률"
        aria-valuetext={percent === null ? '진행률을 알 수 없음' : `${percent}%`}
      />
      <span class={styles.muted}>
        {formatBytes(done ?? 0)}
        {total ? ` / ${formatBytes(total)}` : ''}
        {percent !== null ? ` (${percent}%)` : ''}
      </span>
    </div>
  );
}

function Failure({ message }: { message: string }) {
  const failure = explainUpdateFailure(message);
  return (
    <div class={styles.failure} role="alert" data-testid="upgrade-failure" data-kind={failure.kind}>
      <p class={styles.failureText}>{failure.text}</p>
      {failure.kind === 'refused' && (
        <p>에디터는 서명과 체크섬이 맞는 업데이트만 설치합니다. 지금 버전은 그대로이니 안심하고 계속 쓰셔도 됩니다.</p>
      )}
      {failure.original && (
        <p class={styles.original}>
          도움을 요청할 때 이 내용을 알려 주세요: <code data-testid="upgrade-failure-original">{failure.original}</code>
        </p>
      )}
    </div>
  );
}
