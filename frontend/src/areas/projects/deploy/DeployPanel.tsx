// "배포": link this computer to tavelund, choose where to publish, deploy step by step (검사 →
// 빌드 → 묶기·올리기) and see the published address and the project's deployment history.
import type { RefObject } from 'preact';
import { useCallback, useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { InvokeError, messageOf } from '../../../api/invoke';
import { explainFailure } from '../../../api/explanations';
import { keptStore, useKept, type KeptStore } from '../../../ui/common/keptState';
import { useNow } from '../../../ui/common/useElapsed';
import controls from '../../../ui/common/controls.module.css';
import { buildFreshness, runBuild } from '../build/api';
import { buildStateFromError, describeBuild, lastLines } from '../build/buildRun';
import { announceBuildFinished } from '../projectEvents';
import { checkStore, runCheck, type CheckState } from '../publishcheck/checkRun';
import { explainRefusal } from '../publishcheck/verdict';
import type { ToolPanelProps } from '../tools/tools';
import { deployProject, listCloudApps, listDeployments } from './api';
import { appsStore, loadApps } from './appsRun';
import { DeployHistory, type HistoryState } from './DeployHistory';
import {
  BuildStepError,
  choiceProblem,
  choiceStore,
  deployStore,
  runDeploy,
  STEP_STATUS_ICON,
  STEP_STATUS_TEXT,
  stepSeconds,
  type DeploySteps,
  type InspectOutcome,
  type Outcome,
  type Step,
  type TargetChoice,
} from './deployRun';
import { DeviceLink } from './DeviceLink';
import { notPublishedAdvice } from './explain';
import { appName } from './history';
import { linkStore } from './linkRun';
import { readDeployments, webAddress, type CloudApp } from './replies';
import { TargetChooser } from './TargetChooser';
import styles from './DeployPanel.module.css';
import './deployIcons.css';

/** The tool area's remembered tab; setting it opens that tool. */
const openTool = (id: string) => keptStore<string | null>('projectTool', null, { persist: true }).set(id);

/** Waits for a check someone else started (the "배포 전 검사" tab) to end. */
function settledCheck(store: KeptStore<CheckState>): Promise<CheckState> {
  if (store.get().kind !== 'running') return Promise.resolve(store.get());
  return new Promise((resolve) => {
    const stop = store.subscribe((state) => {
      if (state.kind === 'running') return;
      stop();
      resolve(state);
    });
  });
}

function deploySteps(root: string): DeploySteps {
  return {
    // The same check the "배포 전 검사" tab runs, kept in its store: that tab then shows the
    // verdict and the files behind it when the teacher goes there.
    async inspect(slug): Promise<InspectOutcome> {
      const store = checkStore(slug);
      await runCheck(store, slug);
      const state = await settledCheck(store);
      if (state.kind === 'done') {
        if (state.reply.verdict.ok) return { ok: true };
        const refusal = explainRefusal(state.reply, root);
        return { ok: false, refused: true, text: refusal?.title ?? state.reply.verdict.message, detail: null };
      }
      if (state.kind === 'failed') return { ok: false, refused: false, text: state.text, detail: state.detail };
      return { ok: false, refused: false, text: '검사하지 못했습니다.', detail: null };
    },
    freshness: (slug) => buildFreshness(slug),
    async build(slug) {
      try {
        const result = await runBuild(slug, '');
        if (!result.success) throw new InvokeError(result.errorMessage || '빌드에 실패했습니다.', JSON.stringify(result));
        announceBuildFinished(slug);
      } catch (reason) {
        const state = buildStateFromError(reason);
        // The program's own last lines travel with the reason, for "자세히".
        const tail = state.kind === 'finished' ? (state.result.failure?.outputTail ?? lastLines(state.result.output)) : null;
        throw new BuildStepError(describeBuild(state, 0).reason || messageOf(reason), tail || null);
      }
    },
    deploy: deployProject,
    now: Date.now,
  };
}

export function DeployPanel({ project }: ToolPanelProps) {
  // A fresh panel per project, so one project's run never shows for another even for a frame.
  return <Panel key={project.slug} slug={project.slug} root={project.path} />;
}

function Panel({ slug, root }: { slug: string; root: string }) {
  const runStore = useMemo(() => deployStore(slug), [slug]);
  const [run] = useKept(runStore);
  const [choice, setChoice] = useKept(useMemo(() => choiceStore(slug), [slug]));
  const appsKept = useMemo(appsStore, []);
  const [apps] = useKept(appsKept);
  const [link] = useKept(useMemo(linkStore, []));
  const [history, setHistory] = useState<HistoryState>({ kind: 'loading' });
  const linked = link.state?.hasDeviceToken === true;
  const running = run.kind === 'running';
  const now = useNow(running, 500);
  const outcomeRef = useRef<HTMLDivElement>(null);
  const stepsRef = useRef<HTMLDivElement>(null);
  const wasRunning = useRef(running);

  const reloadApps = useCallback(() => void loadApps(appsKept, listCloudApps), [appsKept]);
  // The app list follows the link: asked for once linked, forgotten when unlinked.
  useEffect(() => {
    if (linked && appsKept.get().kind === 'idle') reloadApps();
    if (link.state && !linked) appsKept.set({ kind: 'idle' });
  }, [linked, link.state, appsKept, reloadApps]);

  const reloadHistory = useCallback(() => {
    setHistory((h) => (h.kind === 'ready' ? h : { kind: 'loading' }));
    listDeployments(slug)
      .then((reply) => {
        const records = readDeployments(reply);
        setHistory(records ? { kind: 'ready', records } : { kind: 'failed', problem: { text: '기록을 읽을 수 없습니다.', detail: null } });
      })
      .catch((reason) =>
        setHistory({ kind: 'failed', problem: reason instanceof InvokeError ? { text: reason.message, detail: reason.detail } : explainFailure(messageOf(reason)) }),
      );
  }, [slug]);
  useEffect(reloadHistory, [reloadHistory]);

  // A run's steps appear below the button, often below the fold of the narrow tool column: keep
  // them in view as each step starts (three times at most).
  const runningStep = run.kind === 'running' ? run.steps.find((step) => step.status === 'running')?.id : undefined;
  useEffect(() => {
    if (runningStep) stepsRef.current?.scrollIntoView?.({ block: 'nearest' });
  }, [runningStep]);

  // After a run the history may have a new row, and keyboard users land on the outcome.
  useEffect(() => {
    if (wasRunning.current && !running) {
      reloadHistory();
      const lost = !document.activeElement || document.activeElement === document.body;
      if (lost) outcomeRef.current?.focus();
    }
    wasRunning.current = running;
  }, [running, reloadHistory]);

  const problem = choiceProblem(choice, linked, slug);
  const appList = apps.kind === 'ready' ? apps.apps : null;
  const steps = useMemo(() => deploySteps(root), [root]);
  const start = () => {
    if (running || problem) return;
    void runDeploy(runStore, slug, choice, steps);
  };

  return (
    <section class={styles.panel} aria-labelledby="deploy-title" data-testid="deploy-panel">
      <div class={styles.bar}>
        <h2 id="deploy-title">
          <i class="fi-rr-rocket-lunch" aria-hidden="true" /> 배포
        </h2>
      </div>
      <div class={styles.body}>
        <DeviceLink />
        <TargetChooser
          slug={slug}
          choice={choice}
          onChange={(change) => setChoice((c: TargetChoice) => ({ ...c, ...change }))}
          apps={apps}
          linked={linked}
          onReloadApps={reloadApps}
          disabled={running}
        />
        <section class={styles.section} aria-labelledby="deploy-run-title" data-testid="deploy-run">
          <h3 id="deploy-run-title" class={styles.sectionTitle}>
            <i class="fi-rr-cloud-upload" aria-hidden="true" /> 배포하기
          </h3>
          <div class={styles.row}>
            <button type="button" class={controls.primary} disabled={running || problem !== null} aria-describedby="deploy-run-hint" onClick={start} data-testid="deploy-start">
              <i class={running ? `fi-rr-spinner ${styles.spin}` : 'fi-rr-rocket-lunch'} aria-hidden="true" /> {running ? '배포하는 중…' : '배포'}
            </button>
          </div>
          <p id="deploy-run-hint" class={problem && !running ? styles.hintProblem : controls.hint} data-testid="deploy-hint">
            {running
              ? '배포하는 동안에는 설정을 바꿀 수 없습니다. 다른 탭을 보아도 배포는 계속됩니다.'
              : (problem ?? '먼저 배포 전 검사를 하고, 빌드 결과물이 없으면 빌드한 뒤 배포합니다.')}
          </p>
          <div ref={stepsRef}>{run.kind !== 'idle' && <Steps steps={run.steps} now={now} />}</div>
          {run.kind === 'finished' && (
            <OutcomeView outcome={run.outcome} apps={appList} focusRef={outcomeRef} onUseBranch={(gitBranch) => setChoice((c: TargetChoice) => ({ ...c, gitBranch }))} />
          )}
        </section>
        <DeployHistory history={history} apps={appList} onReload={reloadHistory} />
      </div>
    </section>
  );
}

function Steps({ steps, now }: { steps: Step[]; now: number }) {
  return (
    <ol class={styles.steps} aria-label="배포 단계" data-testid="deploy-steps">
      {steps.map((step) => {
        const seconds = stepSeconds(step, now);
        return (
          <li key={step.id} class={styles.step} data-status={step.status} data-step={step.id} aria-current={step.status === 'running' ? 'step' : undefined}>
            <i class={step.status === 'running' ? `${STEP_STATUS_ICON.running} ${styles.spin}` : STEP_STATUS_ICON[step.status]} aria-hidden="true" />
            <span class={styles.stepLabel}>{step.label}</span>
            <span class={styles.stepStatus}>{STEP_STATUS_TEXT[step.status]}</span>
            {seconds !== null && <span class={styles.elapsed}>{seconds}초</span>}
            {step.note && <span class={styles.stepNote}>{step.note}</span>}
          </li>
        );
      })}
    </ol>
  );
}

const HEADLINES: Record<Outcome['tone'], string> = {
  published: '배포되었습니다',
  notPublished: '배포했지만 게시되지 않았습니다',
  refused: '배포가 차단되었습니다',
  failed: '배포하지 못했습니다',
};

const ICONS: Record<Outcome['tone'], string> = {
  published: 'fi-rr-check-circle',
  notPublished: 'fi-rr-info',
  refused: 'fi-rr-shield-exclamation',
  failed: 'fi-rr-triangle-warning',
};

function OutcomeView({
  outcome,
  apps,
  focusRef,
  onUseBranch,
}: {
  outcome: Outcome;
  apps: CloudApp[] | null;
  focusRef: RefObject<HTMLDivElement>;
  onUseBranch(branch: string): void;
}) {
  const { result, failure, tone } = outcome;
  const link = result ? webAddress(result.url) : null;
  // The result's own message, unless it only repeats the error shown as detail.
  const message = result?.message && result.message !== failure?.detail ? result.message : '';
  return (
    <div ref={focusRef} tabIndex={-1} class={styles.outcome} data-tone={tone} role={tone === 'published' ? 'status' : 'alert'} data-testid="deploy-outcome">
      <p class={styles.headline}>
        <i class={ICONS[tone]} aria-hidden="true" /> {HEADLINES[tone]}
      </p>
      {tone === 'published' && result && (
        <>
          {link ? (
            <p class={styles.published}>
              게시 주소:{' '}
              <a href={link} target="_blank" rel="noopener noreferrer" aria-describedby="deploy-link-new-window" data-testid="deploy-url">
                {result.url} <i class="fi-rr-arrow-up-right-from-square" aria-hidden="true" />
              </a>{' '}
              <span id="deploy-link-new-window" class={controls.hint}>
                (브라우저에서 열림)
              </span>
            </p>
          ) : (
            result.url && <p>게시 주소: {result.url}</p>
          )}
          {result.appId > 0 && (
            <p class={controls.hint}>
              {appName(result.appId, apps)}
              {result.seq > 0 ? ` · 리비전 ${result.seq}` : ''}
            </p>
          )}
        </>
      )}
      {failure && <p data-testid="deploy-failure">{failure.text}</p>}
      {tone === 'notPublished' && result && <p>{notPublishedAdvice(result.target)}</p>}
      {message && (
        <p data-testid="deploy-message">
          {failure ? '배포 결과: ' : ''}
          {message}
        </p>
      )}
      {failure?.refused && (
        <button type="button" class={controls.button} onClick={() => openTool('publishcheck')}>
          <i class="fi-rr-shield-check" aria-hidden="true" /> 배포 전 검사 탭 열기
        </button>
      )}
      {failure?.suggestion && (
        <button type="button" class={controls.button} onClick={() => onUseBranch(failure.suggestion!)}>
          브랜치를 {failure.suggestion}(으)로 바꾸기
        </button>
      )}
      {failure?.detail && (
        <details>
          <summary>자세히</summary>
          <code data-testid="deploy-detail">{failure.detail}</code>
        </details>
      )}
    </div>
  );
}

