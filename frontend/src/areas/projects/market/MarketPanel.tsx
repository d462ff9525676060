// "마켓": the project's published platform deployments and, for the signed-in market account, each
// one's registration on the marketplace: register a deployment as a free entry, follow its review,
// link it to its deployment or send it again when the review asks for changes, and the list of the
// teacher's entries for this project.
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { useKept } from '../../../ui/common/keptState';
import { useSession } from '../../account/AccountPanel';
import { shownName } from '../../account/session';
import controls from '../../../ui/common/controls.module.css';
import type { ToolPanelProps } from '../tools/tools';
import { marketCalls, type DeploymentRecord, type MarketCalls } from './api';
import { DeploymentCard, SignInHint } from './DeploymentCard';
import {
  forgetOutcomes,
  loadOverview,
  marketStores,
  refreshRegistration,
  submissionRows,
  submitDeployment,
  updateSubmission,
  type ActionState,
  type Overview,
} from './marketRun';
import { deploymentKey, deploymentName, formatTime, olderDeployments } from './registration';
import { StatusBadge } from './ReceiptView';
import { defaultForm, type SubmitForm } from './submitForm';
import styles from './MarketPanel.module.css';
import './marketIcons.css';

export function MarketPanel({ project }: ToolPanelProps) {
  // A fresh panel per project, so one project's deployments never show for another even for a frame.
  return <Market key={project.slug} slug={project.slug} name={project.name} />;
}

interface Props {
  slug: string;
  name: string;
  calls?: MarketCalls;
}

function Market({ slug, name, calls = marketCalls }: Props) {
  const stores = useMemo(() => marketStores(slug), [slug]);
  const [overview] = useKept(stores.overview);
  const [actions] = useKept(stores.actions);
  const session = useSession();
  // Deployment key → the open form's content.
  const [forms, setForms] = useState<Record<string, SubmitForm>>({});

  // Read again whenever the signed-in teacher changes (signing in or out in the title bar).
  const reload = () => {
    forgetOutcomes(stores);
    void loadOverview(stores, slug, calls);
  };
  const first = useRef(true);
  useEffect(() => {
    // The first load keeps what the teacher saw last in this project; later ones (another account) do not.
    if (first.current) void loadOverview(stores, slug, calls);
    else reload();
    first.current = false;
  }, [stores, slug, calls, session.isLoggedIn, session.userId]);

  const setForm = (key: string, form: SubmitForm | null) =>
    setForms((all) => {
      const next = { ...all };
      if (form) next[key] = form;
      else delete next[key];
      return next;
    });

  const submit = async (record: DeploymentRecord) => {
    const key = deploymentKey(record);
    const form = forms[key];
    if (!form) return;
    await submitDeployment(stores, slug, record, form, calls);
    // The form stays open after a failure, so pressing "마켓에 등록" again retries the same request.
    if (stores.actions.get()[key]?.kind === 'done') setForm(key, null);
  };

  const older = useMemo(() => olderDeployments(overview.deployments ?? []), [overview.deployments]);
  const signedIn = overview.canSubmit === true;

  return (
    <section class={styles.panel} aria-labelledby="market-title" data-testid="market">
      <div class={styles.bar}>
        <h2 id="market-title">
          <i class="fi-rr-shop" aria-hidden="true" /> 마켓
        </h2>
        <button type="button" class={controls.button} onClick={reload} disabled={overview.loading}>
          <i class={overview.loading ? `fi-rr-spinner ${styles.spin}` : 'fi-rr-refresh'} aria-hidden="true" /> 새로 고침
        </button>
      </div>
      <div class={styles.body}>
        <p class={controls.hint}>
          타벨룬드에 게시한 배포를 마켓에 무료 자료로 등록합니다. 마켓 심사를 통과하면 다른 선생님들이 내려받을 수 있습니다.
        </p>
        <AccountLine canSubmit={overview.canSubmit} loading={overview.loading} name={session.isLoggedIn ? shownName(session) : null} />
        {overview.failure && (
          <div class={styles.problem} role="alert" data-testid="market-list-failure">
            <p class={styles.lead}>
              <i class="fi-rr-triangle-warning" aria-hidden="true" /> 마켓 정보를 읽지 못했습니다. {overview.failure.text}
            </p>
            {overview.failure.detail && (
              <details class={styles.original}>
                <summary>자세히</summary>
                <code>{overview.failure.detail}</code>
              </details>
            )}
          </div>
        )}
        {(overview.deployments !== null || !overview.failure) && <h3>게시한 배포</h3>}
        {overview.deployments === null ? (
          !overview.failure && <p class={styles.muted}>배포 기록을 읽는 중입니다…</p>
        ) : overview.deployments.length === 0 ? (
          <p data-testid="market-no-deployments">
            이 프로젝트는 아직 타벨룬드에 게시한 배포가 없습니다. <strong>배포</strong> 도구에서 타벨룬드로 배포하면 여기에서 마켓에 등록할 수
            있습니다.
          </p>
        ) : (
          <ul class={styles.cards} aria-label="게시한 배포">
            {overview.deployments.map((record) => {
              const key = deploymentKey(record);
              return (
                <DeploymentCard
                  key={key}
                  record={record}
                  older={older.has(key)}
                  entry={overview.registrations[key]}
                  action={actions[key]}
                  signedIn={signedIn}
                  form={forms[key] ?? null}
                  onOpenForm={() => setForm(key, defaultForm(name))}
                  onFormChange={(form) => setForm(key, form)}
                  onCloseForm={() => setForm(key, null)}
                  onSubmit={() => void submit(record)}
                  onUpdate={(action) => void updateSubmission(stores, slug, record, action, calls)}
                  onRefresh={() => {
                    forgetOutcomes(stores, key);
                    void refreshRegistration(stores, slug, record, calls);
                  }}
                />
              );
            })}
          </ul>
        )}
        {signedIn && <Submissions overview={overview} actions={actions} />}
      </div>
    </section>
  );
}

function AccountLine({ canSubmit, loading, name }: { canSubmit: boolean | null; loading: boolean; name: string | null }) {
  if (canSubmit === null) return loading ? <p class={styles.muted}>마켓 로그인 상태를 확인하는 중입니다…</p> : null;
  if (!canSubmit) {
    return (
      <div class={styles.signedOut} data-testid="market-signed-out">
        <p class={styles.lead}>
          <i class="fi-rr-user" aria-hidden="true" /> 마켓에 등록하려면 로그인이 필요합니다.
        </p>
        <SignInHint />
      </div>
    );
  }
  return (
    <p class={styles.account} data-testid="market-signed-in">
      <i class="fi-rr-user" aria-hidden="true" /> {name ? `${name} 선생님의 마켓 계정으로 로그인되어 있습니다.` : '마켓 계정으로 로그인되어 있습니다.'}
    </p>
  );
}

function Submissions({ overview, actions }: { overview: Overview; actions: Record<string, ActionState> }) {
  const rows = submissionRows(overview, actions);
  return (
    <>
      <h3 id="market-submissions-title">내 출품</h3>
      {rows.length === 0 ? (
        <p class={styles.muted} data-testid="market-no-submissions">
          이 프로젝트로 마켓에 신청한 출품이 아직 없습니다.
        </p>
      ) : (
        <table class={styles.table} aria-labelledby="market-submissions-title" data-testid="market-submissions">
          <thead>
            <tr>
              <th scope="col">배포</th>
              <th scope="col">심사 상태</th>
              <th scope="col">신청 번호</th>
              <th scope="col">신청 시각</th>
            </tr>
          </thead>
          <tbody>
            {rows.map((row) => (
              <tr key={deploymentKey(row.record)}>
                <td>{deploymentName(row.record)}</td>
                <td>
                  <StatusBadge status={row.receipt.status} />
                  {row.stale && <span class={styles.muted}> (저장된 상태)</span>}
                </td>
                <td>
                  <code>{row.receipt.submissionId}</code>
                </td>
                <td>{formatTime(row.receipt.submittedAt)}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </>
  );
}
