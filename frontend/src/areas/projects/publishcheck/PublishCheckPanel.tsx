// "배포 전 검사": runs the same inspection a deploy runs, without deploying, and shows why a deploy
// would be refused and what to do about it: the refusal in plain words, then every file's
// copyright verdict with its licence, message and fix, files that need action first. Hashing a
// large project takes a while, so the panel shows that it is working and for how long.
import type { ComponentChildren, RefObject } from 'preact';
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { InvokeError } from '../../../api/invoke';
import { useKept } from '../../../ui/common/keptState';
import { useNow } from '../../../ui/common/useElapsed';
import { formatDuration } from '../terminalRun';
import { runBuild } from '../build/api';
import { buildStateFromError, describeBuild } from '../build/buildRun';
import { announceBuildFinished, requestOpenFile } from '../projectEvents';
import { filesNeedingRecord, KIND_LABELS, opensAsText, placeOf, sortFindings, sourcesNote, type CheckFinding } from './findings';
import { ProvenancePanel } from './ProvenancePanel';
import type { ToolPanelProps } from '../tools/tools';
import { checkStore, runCheck, type CheckState } from './checkRun';
import {
  describeCheck,
  elapsedSeconds,
  localTimestamp,
  PROVENANCE_FILE,
  provenanceExample,
  type AutoBuildInfo,
  type CheckView,
  type FileRow,
  type StatusLabel,
} from './verdict';
import controls from '../../../ui/common/controls.module.css';
import styles from './PublishCheckPanel.module.css';
import './publishCheckIcons.css';

interface Props {
  slug: string;
  /** The project folder, so that files named by their full path read short. */
  root: string;
}

export const RUNNING_TEXT = '파일을 확인하는 중입니다…';
const ROWS_PER_PAGE = 100;

function Badge({ label }: { label: StatusLabel }) {
  return (
    <span class={styles.badge} data-status={label.status}>
      <i class={label.icon} aria-hidden="true" /> {label.label}
    </span>
  );
}

function Row({ row }: { row: FileRow }) {
  return (
    <li class={styles.row} data-status={row.label.status} data-testid="publish-file">
      <div class={styles.rowHead}>
        <code class={styles.path}>{row.path}</code>
        <span class={styles.badges}>
          {row.blocking && (
            <span class={styles.badge} data-status="blocked">
              <i class="fi-rr-ban" aria-hidden="true" /> 배포 차단
            </span>
          )}
          <Badge label={row.label} />
        </span>
      </div>
      {row.blocking && (
        <p class={styles.blocking}>
          {row.blocking}. 이 파일을 고쳐야 배포할 수 있습니다.
        </p>
      )}
      <dl class={styles.facts}>
        <dt>라이선스</dt>
        <dd>{row.license ?? '등록되지 않음'}</dd>
        {row.source && (
          <>
            <dt>출처</dt>
            <dd>{row.source}</dd>
          </>
        )}
        {row.attribution && (
          <>
            <dt>저작자 표시</dt>
            <dd>{row.attribution}</dd>
          </>
        )}
      </dl>
      {row.message && <p class={styles.message}>{row.message}</p>}
      {row.fix && (
        <p class={styles.fix}>
          <strong>해결 방법:</strong> {row.fix}
        </p>
      )}
    </li>
  );
}

function Verdict({ view, headingRef }: { view: CheckView; headingRef: RefObject<HTMLHeadingElement> }) {
  const r = view.refusal;
  return (
    <div class={styles.verdict} data-tone={view.ok ? 'ok' : 'blocked'} data-testid="publish-verdict">
      <div role={view.ok ? 'status' : 'alert'}>
        <h3 ref={headingRef} tabIndex={-1} class={styles.headline}>
          <i class={view.ok ? 'fi-rr-shield-check' : 'fi-rr-shield-exclamation'} aria-hidden="true" /> {view.headline}
        </h3>
        <p class={styles.reason}>{r ? r.title : '학생 식별자, 비밀 키, 파일의 출처·라이선스 검사를 모두 통과했습니다.'}</p>
      </div>
      {r && (
        <>
          <p>{r.why}</p>
          <h4 class={styles.stepsTitle}>이렇게 해결하세요</h4>
          <ol class={styles.steps}>
            {r.steps.map((step) => (
              <li key={step}>{step}</li>
            ))}
          </ol>
          {view.message && (
            <details class={styles.original}>
              <summary>검사 메시지 원문</summary>
              <code data-testid="publish-message">{view.message}</code>
            </details>
          )}
        </>
      )}
    </div>
  );
}

/**
 * The automatic build that failed before the check, told as the deploy tells it: the build
 * runner's explanation and the last lines of the program's own output.
 */
function BuildFailureBox({ build, children }: { build: AutoBuildInfo; children?: ComponentChildren }) {
  const failure = build.failure;
  return (
    <div class={styles.problem} role="status" data-testid="publish-build-failure" data-code={failure?.code ?? ''}>
      <p>
        <i class="fi-rr-triangle-warning" aria-hidden="true" /> 검사하기 전에 빌드하지 못했습니다.{' '}
        {failure?.explanation || '빌드 명령이 오류로 끝났습니다.'}
      </p>
      {build.message && <p class={styles.buildWhy}>빌드한 까닭: {build.message}</p>}
      {failure?.outputTail && (
        <details class={styles.original} open>
          <summary>빌드 출력 (마지막 줄)</summary>
          <pre class={styles.buildOutput} data-testid="publish-build-output">{failure.outputTail}</pre>
        </details>
      )}
      {children}
    </div>
  );
}

/** Rows drawn a page at a time, so a project with thousands of files stays responsive. */
function Rows({ rows, label }: { rows: readonly FileRow[]; label: string }) {
  const [shown, setShown] = useState(ROWS_PER_PAGE);
  const rest = rows.length - shown;
  return (
    <>
      <ul class={styles.rows} aria-label={label}>
        {rows.slice(0, shown).map((row) => (
          <Row key={row.path} row={row} />
        ))}
      </ul>
      {rest > 0 && (
        <button type="button" class={`${controls.button} ${styles.more}`} onClick={() => setShown((n) => n + ROWS_PER_PAGE)}>
          {Math.min(rest, ROWS_PER_PAGE)}개 더 보기 (남은 파일 {rest}개)
        </button>
      )}
    </>
  );
}

function Files({ view }: { view: CheckView }) {
  const [cleanOpen, setCleanOpen] = useState(false);
  const example = useMemo(() => provenanceExample(view.needProvenance, localTimestamp(new Date())), [view.needProvenance]);
  if (!view.overall) {
    return (
      <p class={styles.muted} data-testid="publish-no-files">
        파일별 출처·라이선스 판정은 위 문제를 고친 뒤 다시 검사하면 볼 수 있습니다.
      </p>
    );
  }
  const { action, clean } = view.files;
  return (
    <section class={styles.files} aria-labelledby="publish-files-title">
      <h3 id="publish-files-title" class={styles.filesTitle}>
        파일별 출처·라이선스
      </h3>
      <p class={styles.overall} data-testid="publish-overall">
        프로젝트 전체: <Badge label={view.overall} /> <span>파일 {view.total}개</span>
      </p>
      <ul class={styles.counts} aria-label="판정별 파일 수">
        {view.counts.map((c) => (
          <li key={c.label.status}>
            <Badge label={c.label} /> {c.count}개
          </li>
        ))}
      </ul>
      {view.needProvenance.length > 0 && (
        <details class={styles.example}>
          <summary>출처 등록 예시 ({PROVENANCE_FILE})</summary>
          <p>
            프로젝트 폴더의 <code>{PROVENANCE_FILE}</code> 파일에 아래처럼 파일마다 출처(source), 저작권자(author), 라이선스(license),
            저작자 표시(attribution)를 적으세요. 라이선스를 비워 두면 등록되지 않은 것으로 봅니다. 사실과 다른 라이선스를 적으면 안 됩니다.
          </p>
          <pre data-testid="provenance-example">{example}</pre>
        </details>
      )}
      <h4 class={styles.listTitle}>조치가 필요한 파일 {action.length}개</h4>
      {action.length > 0 ? <Rows rows={action} label="조치가 필요한 파일" /> : <p class={styles.muted}>없습니다.</p>}
      {clean.length > 0 && (
        <details class={styles.cleanList} onToggle={(event) => setCleanOpen(event.currentTarget.open)}>
          <summary>확인된 파일 {clean.length}개</summary>
          {/* Drawn only once opened: a big project has thousands of clean files. */}
          {cleanOpen && <Rows rows={clean} label="확인된 파일" />}
        </details>
      )}
    </section>
  );
}

/** Every problem at once, each with its place and a way to go there. */
function Findings({ slug, findings, leftOut, onProvenance }: { slug: string; findings: readonly CheckFinding[]; leftOut: number; onProvenance(file: string): void }) {
  if (findings.length === 0) return null;
  const sorted = sortFindings(findings);
  return (
    <section class={styles.findings} aria-labelledby="publish-findings-title" data-testid="publish-findings">
      <h3 id="publish-findings-title" class={styles.filesTitle}>
        발견된 문제 {findings.length + leftOut}개
      </h3>
      <ul class={styles.findingList}>
        {sorted.map((f, i) => {
          const kind = KIND_LABELS[f.kind];
          return (
            <li key={`${f.file}:${f.line}:${i}`} class={styles.finding} data-kind={f.kind} data-testid="publish-finding">
              <span class={styles.badge} data-status={f.kind === 'student' || f.kind === 'secret' ? 'blocked' : 'unverified'}>
                <i class={kind.icon} aria-hidden="true" /> {kind.label}
              </span>
              <code class={styles.path}>{placeOf(f)}</code>
              <p class={styles.findingMessage}>
                {f.message} <span class={styles.muted}>{kind.fix}</span>
              </p>
              {f.kind === 'provenance' || f.kind === 'restricted' ? (
                <button type="button" class={controls.button} onClick={() => onProvenance(f.file)} data-testid="open-provenance">
                  <i class="fi-rr-copyright" aria-hidden="true" /> 출처 관리
                </button>
              ) : opensAsText(f.file) ? (
                <button type="button" class={controls.button} onClick={() => requestOpenFile(slug, f.file, f.line)} data-testid="open-finding">
                  <i class="fi-rr-edit" aria-hidden="true" /> {f.line > 0 ? `${f.line}번째 줄 열기` : '파일 열기'}
                </button>
              ) : null}
            </li>
          );
        })}
      </ul>
      {leftOut > 0 && <p class={styles.muted}>그 밖에 {leftOut}개가 더 있습니다. 위 문제를 고친 뒤 다시 검사하세요.</p>}
    </section>
  );
}

type BuildStep = { kind: 'idle' } | { kind: 'building' } | { kind: 'failed'; reason: string; output: string };

/** The last lines of a build's output, enough to show what went wrong. */
function lastLines(text: string, count = 15): string {
  return text.trimEnd().split('\n').slice(-count).join('\n');
}

function buttonText(state: CheckState) {
  if (state.kind === 'running') return '검사 중…';
  return state.kind === 'idle' ? '검사 시작' : '다시 검사';
}

export function PublishCheckPanel({ project }: ToolPanelProps) {
  // A fresh panel per project, so one project's outcome never shows for another even for a frame.
  return <CheckPanel key={project.slug} slug={project.slug} root={project.path} />;
}

function CheckPanel({ slug, root }: Props) {
  const store = useMemo(() => checkStore(slug), [slug]);
  const [state] = useKept(store);
  const running = state.kind === 'running';
  const now = useNow(running, 500);
  const view = useMemo(() => (state.kind === 'done' ? describeCheck(state.reply, root) : null), [state, root]);
  const headingRef = useRef<HTMLHeadingElement>(null);
  const problemRef = useRef<HTMLDivElement>(null);
  const [provenanceFor, setProvenanceFor] = useState<string | null | false>(false);
  const [buildStep, setBuildStep] = useState<BuildStep>({ kind: 'idle' });
  const reply = state.kind === 'done' ? state.reply : null;
  const note = reply ? sourcesNote(reply.inspected ?? '', reply.buildCommand ?? '') : null;
  // Kept from the last finished check, so the 출처 관리 panel stays open (with what it registered)
  // while the check it started runs again.
  const lastNeed = useRef<string[]>([]);
  const needRecord = useMemo(() => {
    if (reply) lastNeed.current = filesNeedingRecord(reply.findings ?? []);
    return lastNeed.current;
  }, [reply]);

  const buildAndCheck = async () => {
    setBuildStep({ kind: 'building' });
    try {
      const result = await runBuild(slug, '');
      if (!result.success) throw new InvokeError(result.errorMessage || '빌드에 실패했습니다.', JSON.stringify(result));
      announceBuildFinished(slug);
      setBuildStep({ kind: 'idle' });
      await runCheck(store, slug);
    } catch (reason) {
      const state = buildStateFromError(reason);
      const view = describeBuild(state, 0);
      // The build runner's own tail of the output when it sent one, as the deploy shows it.
      const output = state.kind === 'finished' ? (state.result.failure?.outputTail ?? lastLines(state.result.output)) : '';
      setBuildStep({ kind: 'failed', reason: view.reason || view.summary || '빌드에 실패했습니다.', output });
    }
  };
  // Offered once: under the note that the sources were read, else under a failed automatic build.
  const buildAgain = (
    <>
      <button type="button" class={controls.primary} disabled={buildStep.kind === 'building' || running} onClick={() => void buildAndCheck()} data-testid="build-and-check">
        {buildStep.kind === 'building' ? '빌드하는 중…' : '빌드하고 다시 검사'}
      </button>
      {buildStep.kind === 'failed' && (
        <div class={styles.problem} role="alert" data-testid="build-and-check-failure">
          <p>빌드하지 못했습니다. {buildStep.reason}</p>
          {buildStep.output && <pre>{buildStep.output}</pre>}
        </div>
      )}
    </>
  );
  const wasRunning = useRef(running);

  // The button was focused and went disabled while the check ran, which drops focus to the page:
  // bring it to the outcome so keyboard users land where the news is.
  useEffect(() => {
    const lost = !document.activeElement || document.activeElement === document.body;
    if (wasRunning.current && !running && lost) (headingRef.current ?? problemRef.current)?.focus();
    wasRunning.current = running;
  }, [running]);

  return (
    <section class={styles.panel} aria-labelledby="publish-check-title" data-testid="publish-check">
      <div class={styles.bar}>
        <h2 id="publish-check-title">
          <i class="fi-rr-shield-check" aria-hidden="true" /> 배포 전 검사
        </h2>
        <button type="button" class={controls.primary} disabled={running} onClick={() => void runCheck(store, slug)}>
          {running && <i class={`fi-rr-spinner ${styles.spin}`} aria-hidden="true" />} {buttonText(state)}
        </button>
      </div>
      <div class={styles.body}>
        <p class={controls.hint}>
          배포할 때와 같은 검사를 미리 해 봅니다: 학생 식별자, 비밀 키, 파일마다의 출처·라이선스. 검사는 파일을 바꾸지 않습니다.
        </p>
        {running && (
          <div class={styles.progress} role="status" data-testid="publish-progress">
            <div
              class={styles.track}
              role="progressbar"
              aria-label="배포 전 검사 진행"
              aria-valuetext={`${elapsedSeconds(state.startedAt, now)}초 지남`}
            >
              <span class={styles.runner} />
            </div>
            <p>
              <i class={`fi-rr-spinner ${styles.spin}`} aria-hidden="true" /> {RUNNING_TEXT}{' '}
              {/* Not read out every second: the progress bar's value text carries it. */}
              <span class={styles.elapsed} aria-hidden="true" data-testid="publish-elapsed">
                {elapsedSeconds(state.startedAt, now)}초
              </span>
            </p>
          </div>
        )}
        {state.kind === 'failed' && (
          <div ref={problemRef} tabIndex={-1} class={styles.problem} role="alert" data-testid="publish-problem">
            <p>
              <i class="fi-rr-triangle-warning" aria-hidden="true" /> 검사하지 못했습니다. {state.text}
            </p>
            {state.detail && (
              <details class={styles.original}>
                <summary>자세히</summary>
                <code>{state.detail}</code>
              </details>
            )}
          </div>
        )}
        {provenanceFor !== false && (
          <ProvenancePanel
            key={provenanceFor ?? ''}
            slug={slug}
            files={needRecord}
            initial={provenanceFor}
            onSaved={() => void runCheck(store, slug)}
            onClose={() => setProvenanceFor(false)}
          />
        )}
        {state.kind === 'done' && view && (
          <>
            <Verdict view={view} headingRef={headingRef} />
            {state.reply.build && !state.reply.build.success && (
              <BuildFailureBox build={state.reply.build}>
                {!note && buildAgain}
              </BuildFailureBox>
            )}
            <p class={styles.when}>
              검사 시각 {new Date(state.finishedAt).toLocaleTimeString('ko-KR')} · 걸린 시간 {formatDuration(state.finishedAt - state.startedAt)} · 그 뒤에 파일을 바꿨다면 다시 검사하세요.
            </p>
            {note && (
              <div class={styles.sourcesNote} role="status" data-testid="publish-sources-note">
                <p>
                  <i class="fi-rr-info" aria-hidden="true" /> {note.text}
                </p>
                {buildAgain}
              </div>
            )}
            <Findings slug={slug} findings={state.reply.findings ?? []} leftOut={state.reply.findingsLeftOut ?? 0} onProvenance={(file) => setProvenanceFor(file)} />
            {needRecord.length > 0 && provenanceFor === false && (
              <button type="button" class={controls.button} onClick={() => setProvenanceFor(null)} data-testid="open-provenance-all">
                <i class="fi-rr-copyright" aria-hidden="true" /> 출처 관리 (등록할 파일 {needRecord.length}개)
              </button>
            )}
            <Files view={view} />
          </>
        )}

      </div>
    </section>
  );
}
