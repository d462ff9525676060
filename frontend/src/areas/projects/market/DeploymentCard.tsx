// One published deployment of the project: when and where it was published, its registration
// for the signed-in market account, and what can be done from here (register, link, resubmit),
// with the progress and outcome of the last of those.
import { useEffect, useRef } from 'preact/hooks';
import { useNow } from '../../../ui/common/useElapsed';
import controls from '../../../ui/common/controls.module.css';
import type { DeploymentRecord, Receipt } from './api';
import {
  ACTION_RUNNING_TEXT,
  STAGES,
  submitStage,
  type ActionState,
  type RegistrationEntry,
} from './marketRun';
import { canSubmitIn, deploymentName, formatTime, registrationState, type RegistrationState } from './registration';
import { ReceiptView } from './ReceiptView';
import { SubmitFormView } from './SubmitFormView';
import type { SubmitForm } from './submitForm';
import styles from './MarketPanel.module.css';

interface Props {
  record: DeploymentRecord;
  /** Not the newest deployment of its app. */
  older: boolean;
  entry: RegistrationEntry | undefined;
  action: ActionState | undefined;
  signedIn: boolean;
  /** The form's content while it is open for this deployment, or null when closed. */
  form: SubmitForm | null;
  onOpenForm(): void;
  onFormChange(form: SubmitForm): void;
  onCloseForm(): void;
  onSubmit(): void;
  onUpdate(action: 'link' | 'resubmit'): void;
  onRefresh(): void;
}

/** The record's stored registration for the account, own entries only. */
function storedFor(record: DeploymentRecord, account: string | undefined) {
  return account !== undefined && record.market && Object.hasOwn(record.market, account) ? record.market[account] : undefined;
}

export function DeploymentCard(props: Props) {
  const { record, older, entry, action, signedIn, form } = props;
  const key = `market-${record.appId}-${record.seq}`;
  const running = action?.kind === 'running';
  const state: RegistrationState | null =
    entry?.kind === 'ready' ? registrationState(entry.reply, storedFor(record, entry.reply.account)) : null;
  // The relay's fresh receipt when there is one; else the one the last submission answered with.
  const doneReceipt = action?.kind === 'done' ? action.receipt : null;
  const outcomeRef = useRef<HTMLDivElement>(null);
  const wasRunning = useRef(running);

  // The pressed button went disabled while the request ran, which drops focus to the page: bring
  // it to the outcome so keyboard users land where the news is.
  useEffect(() => {
    const lost = !document.activeElement || document.activeElement === document.body;
    if (wasRunning.current && !running && lost) outcomeRef.current?.focus();
    wasRunning.current = running;
  }, [running]);

  return (
    <li class={styles.card} data-testid="market-deployment" aria-labelledby={`${key}-name`}>
      <div class={styles.cardHead}>
        <h4 id={`${key}-name`}>{deploymentName(record)}</h4>
        <span class={styles.muted}>{formatTime(record.deployedAt)} 게시</span>
        {older && <span class={styles.badge}>이전 배포</span>}
      </div>
      {record.url && <p class={styles.url}>{record.url}</p>}
      {older && (
        <p class={styles.muted}>
          이 앱에 더 새 배포가 있습니다. 이 배포로 등록하면 배포 링크가 붙지 않으니 가장 최근 배포에서 등록해 주세요.
        </p>
      )}
      <div class={styles.state} data-testid="market-state" data-state={state?.kind ?? entry?.kind ?? 'loading'}>
        <StateView entry={entry} state={state} fallbackReceipt={doneReceipt} onRefresh={props.onRefresh} busy={running} />
      </div>
      {action && (
        <div ref={outcomeRef} tabIndex={-1} class={styles.focusTarget}>
          <ActionView action={action} />
        </div>
      )}
      {form ? (
        <SubmitFormView
          idPrefix={key}
          form={form}
          onChange={props.onFormChange}
          onSubmit={props.onSubmit}
          onCancel={props.onCloseForm}
          busy={running}
        />
      ) : (
        signedIn &&
        state && (
          <div class={styles.actions}>
            {canSubmitIn(state) && (
              <button type="button" class={controls.primary} onClick={props.onOpenForm} disabled={running}>
                <i class="fi-rr-shop" aria-hidden="true" /> 마켓에 등록
              </button>
            )}
            {state.kind === 'submitted' && state.canLink && (
              <button type="button" class={controls.button} onClick={() => props.onUpdate('link')} disabled={running}>
                <i class="fi-rr-link-alt" aria-hidden="true" /> 배포 링크 연결
              </button>
            )}
            {(state.kind === 'submitted' || state.kind === 'stale') && state.canResubmit && (
              <button type="button" class={controls.primary} onClick={() => props.onUpdate('resubmit')} disabled={running}>
                <i class="fi-rr-rotate-right" aria-hidden="true" /> 다시 신청
              </button>
            )}
          </div>
        )
      )}
    </li>
  );
}

function StateView({
  entry,
  state,
  fallbackReceipt,
  onRefresh,
  busy,
}: {
  entry: RegistrationEntry | undefined;
  state: RegistrationState | null;
  fallbackReceipt: Receipt | null;
  onRefresh(): void;
  busy: boolean;
}) {
  const again = (
    <button type="button" class={controls.button} onClick={onRefresh} disabled={busy}>
      <i class="fi-rr-refresh" aria-hidden="true" /> 다시 확인
    </button>
  );
  if (!entry || entry.kind === 'loading') {
    return (
      <p class={styles.muted}>
        <i class={`fi-rr-spinner ${styles.spin}`} aria-hidden="true" /> 마켓 등록 상태를 확인하는 중입니다…
      </p>
    );
  }
  if (entry.kind === 'failed') {
    return (
      <>
        <div class={styles.problem} role="alert">
          <p class={styles.lead}>
            <i class="fi-rr-triangle-warning" aria-hidden="true" /> 등록 상태를 확인하지 못했습니다. {entry.failure.text}
          </p>
          <Detail text={entry.failure.detail} />
          {again}
        </div>
        {fallbackReceipt && <ReceiptView receipt={fallbackReceipt} />}
      </>
    );
  }
  if (!state) return null;
  switch (state.kind) {
    case 'signedOut':
      return <p class={styles.muted}>로그인하면 이 배포의 마켓 등록 상태를 볼 수 있습니다.</p>;
    case 'notRecorded':
      return <p>이 배포의 기록을 이 기기에서 찾지 못했습니다. 다시 배포한 뒤 등록해 주세요.</p>;
    case 'inFlight':
      return (
        <>
          <p class={styles.lead}>
            <i class={`fi-rr-spinner ${styles.spin}`} aria-hidden="true" /> 이 배포의 마켓 등록 신청을 보내는 중입니다. 끝나면 결과가 여기에 나옵니다.
          </p>
          {again}
        </>
      );
    case 'withdrawn':
      return (
        <p class={styles.lead}>
          <i class="fi-rr-info" aria-hidden="true" /> 이 신청은 마켓에서 철회되었습니다. [마켓에 등록]을 누르면 새로 신청합니다.
        </p>
      );
    case 'notSubmitted':
      if (fallbackReceipt) return <ReceiptView receipt={fallbackReceipt} />;
      return state.interrupted ? (
        <p class={styles.lead}>
          <i class="fi-rr-info" aria-hidden="true" /> 앞서 보낸 신청이 끝나지 않았습니다. [마켓에 등록]을 다시 누르면 같은 신청으로 이어서 확인합니다.
        </p>
      ) : (
        <p>아직 마켓에 등록하지 않았습니다.</p>
      );
    case 'submitted':
      return <ReceiptView receipt={state.receipt} />;
    case 'stale':
      return (
        <>
          <div class={styles.notice} data-testid="market-stale">
            <p class={styles.lead}>
              <i class="fi-rr-triangle-warning" aria-hidden="true" /> 마켓에 연결하지 못해 이 기기에 저장된 신청 기록을 보여 줍니다. 최신 상태가 아닐 수 있습니다.
            </p>
            {again}
          </div>
          <ReceiptView receipt={state.receipt} />
        </>
      );
  }
}

function Detail({ text }: { text: string | null }) {
  if (!text) return null;
  return (
    <details class={styles.original}>
      <summary>자세히</summary>
      <code>{text}</code>
    </details>
  );
}

const DONE_TEXT = {
  submit: '마켓에 등록을 신청했습니다. 심사 결과는 이 화면에서 확인할 수 있습니다.',
  link: '배포 링크를 연결했습니다.',
  resubmit: '다시 신청했습니다. 심사를 다시 기다립니다.',
} as const;

function ActionView({ action }: { action: ActionState }) {
  const running = action.kind === 'running';
  const now = useNow(running, 500);
  if (action.kind === 'running') {
    const elapsed = Math.max(0, now - action.startedAt);
    const current = submitStage(elapsed);
    const at = STAGES.findIndex((s) => s.stage === current);
    const label = STAGES[at].label;
    return (
      <div class={styles.outcome} role="status" data-testid="market-progress">
        <p class={styles.lead}>
          <i class={`fi-rr-spinner ${styles.spin}`} aria-hidden="true" /> {ACTION_RUNNING_TEXT[action.action]}
        </p>
        <div
          class={styles.track}
          role="progressbar"
          aria-label="마켓 등록 진행"
          aria-valuetext={action.action === 'submit' ? `${label} 단계, ${Math.floor(elapsed / 1000)}초 지남` : `${Math.floor(elapsed / 1000)}초 지남`}
        >
          <span class={styles.runner} />
        </div>
        {action.action === 'submit' && (
          <ol class={styles.stages} aria-label="신청 단계">
            {STAGES.map((s, i) => (
              <li key={s.stage} aria-current={i === at ? 'step' : undefined} data-done={i < at}>
                {i + 1}. {s.label}
              </li>
            ))}
          </ol>
        )}
      </div>
    );
  }
  if (action.kind === 'done') {
    return (
      <div class={styles.outcome} role="status" data-testid="market-outcome">
        {action.alreadySubmitted ? (
          <>
            <p class={styles.lead}>
              <i class="fi-rr-info" aria-hidden="true" /> 이미 신청한 배포
            </p>
            <p>이 배포는 이 계정으로 이미 마켓 등록을 신청했습니다. 새로 보내지 않았고, 저장된 신청 내용을 보여 줍니다.</p>
          </>
        ) : (
          <p class={styles.lead}>
            <i class="fi-rr-check-circle" aria-hidden="true" /> {DONE_TEXT[action.action]}
          </p>
        )}
      </div>
    );
  }
  return (
    <div class={styles.problem} role="alert" data-testid="market-failure">
      <p class={styles.lead}>
        <i class="fi-rr-triangle-warning" aria-hidden="true" /> {action.failure.text}
      </p>
      <Detail text={action.failure.detail} />
      {action.followUp === 'signIn' && <SignInHint />}
    </div>
  );
}

export function SignInHint() {
  return (
    <p>
      오른쪽 위의 <strong>로그인</strong> 단추나 왼쪽 메뉴의 <strong>내 정보</strong>에서 <strong>Google로 로그인</strong>을 누른 뒤 다시
      시도해 주세요.
    </p>
  );
}
