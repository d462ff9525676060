// "기기 연동": whether this computer may publish to tavelund, and the ways to link it (the browser
// flow with its waiting state, or a pasted token) or unlink it. The token itself is never shown;
// only its masked form.
import { useEffect, useMemo, useState } from 'preact/hooks';
import type { JSX } from 'preact';
import { useKept } from '../../../ui/common/keptState';
import { useNow } from '../../../ui/common/useElapsed';
import { useConfirm } from '../../../ui/common/ConfirmDialog';
import controls from '../../../ui/common/controls.module.css';
import { getLinkedAccount, linkDevice, saveDeviceToken, unlinkDevice } from './api';
import { LINK_TIME_LIMIT_SECONDS, linkStore, linkWithBrowser, pasteToken, refreshLink, unlink, waitingSeconds, type LinkCalls } from './linkRun';
import styles from './DeployPanel.module.css';

export const linkCalls: LinkCalls = { getLinkedAccount, linkDevice, saveDeviceToken, unlinkDevice, now: Date.now };

export function DeviceLink() {
  const store = useMemo(linkStore, []);
  const [view] = useKept(store);
  const [token, setToken] = useState('');
  const [pasteOpen, setPasteOpen] = useState(false);
  const [dialog, confirm] = useConfirm();
  const waiting = view.waitingSince !== null;
  const now = useNow(waiting, 1000);
  const busy = waiting || view.saving;
  const linked = view.state?.hasDeviceToken === true;

  useEffect(() => {
    if (!store.get().loading && store.get().waitingSince === null) void refreshLink(store, linkCalls);
  }, [store]);

  const onPaste = async (event: JSX.TargetedEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (busy) return;
    if (await pasteToken(store, linkCalls, token)) {
      setToken('');
      setPasteOpen(false);
    }
  };

  const onUnlink = async () => {
    const sure = await confirm({
      title: '연동 해제',
      message: '이 컴퓨터에 저장된 tavelund 기기 토큰을 지웁니다. 해제하면 다시 연동할 때까지 tavelund 앱으로 배포할 수 없습니다.',
      confirmLabel: '연동 해제',
      danger: true,
    });
    if (sure) await unlink(store, linkCalls);
  };

  const account = view.state?.account;
  const seconds = waiting ? waitingSeconds(view.waitingSince!, now) : null;

  return (
    <section class={styles.section} aria-labelledby="deploy-link-title" data-testid="deploy-link">
      <h3 id="deploy-link-title" class={styles.sectionTitle}>
        <i class="fi-rr-link" aria-hidden="true" /> 기기 연동
      </h3>
      <p class={styles.linkState} data-linked={view.state ? String(linked) : 'unknown'} data-testid="deploy-link-state">
        <i class={linked ? 'fi-rr-check-circle' : view.state ? 'fi-rr-link-slash' : 'fi-rr-circle-dashed'} aria-hidden="true" />{' '}
        {view.state === null
          ? view.loading
            ? '연동 상태를 확인하는 중입니다…'
            : '연동 상태를 알 수 없습니다.'
          : linked
            ? `연동됨: 이 컴퓨터에서 tavelund 앱으로 배포할 수 있습니다.${view.maskedToken ? ` (기기 토큰 ${view.maskedToken})` : ''}`
            : '연동 안 됨: tavelund 앱으로 배포하려면 이 컴퓨터를 먼저 연동해 주세요.'}
      </p>
      {account && (
        <p class={controls.hint} data-testid="deploy-link-account">
          tavelund 런처 계정: {account.displayName || account.email}
          {account.displayName && account.email ? ` (${account.email})` : ''}
        </p>
      )}
      {waiting && seconds && (
        <div class={styles.waiting} role="status" data-testid="deploy-link-waiting">
          <p class={styles.waitingTitle}>
            <i class={`fi-rr-spinner ${styles.spin}`} aria-hidden="true" /> 브라우저에서 연동을 승인해 주세요
          </p>
          <p>
            브라우저가 열렸습니다. 그 창에서 구글 계정을 고르고 이 컴퓨터의 연동을 승인하면 여기로 돌아옵니다. 최대 {LINK_TIME_LIMIT_SECONDS / 60}분이
            걸릴 수 있으며, 그동안 승인하지 않으면 연동이 취소됩니다.
          </p>
          <p class={styles.elapsed} aria-hidden="true" data-testid="deploy-link-elapsed">
            {seconds.elapsed}초 지남 · 남은 시간 {seconds.left}초
          </p>
        </div>
      )}
      {view.notice && (
        <div
          class={view.notice.tone === 'ok' ? styles.good : styles.bad}
          role={view.notice.tone === 'ok' ? 'status' : 'alert'}
          data-testid={view.notice.tone === 'ok' ? 'deploy-link-ok' : 'deploy-link-problem'}
        >
          <p>
            <i class={view.notice.tone === 'ok' ? 'fi-rr-check-circle' : 'fi-rr-triangle-warning'} aria-hidden="true" />{' '}
            <strong>{view.notice.tone === 'ok' ? '완료:' : '문제:'}</strong> {view.notice.text}
          </p>
          {view.notice.detail && (
            <details>
              <summary>자세히</summary>
              <code>{view.notice.detail}</code>
            </details>
          )}
        </div>
      )}
      <div class={styles.row}>
        <button
          type="button"
          class={controls.primary}
          disabled={busy}
          onClick={() => void linkWithBrowser(store, linkCalls)}
          data-testid="deploy-link-browser"
        >
          <i class={waiting ? `fi-rr-spinner ${styles.spin}` : 'fi-rr-browser'} aria-hidden="true" />{' '}
          {waiting ? '브라우저에서 승인을 기다리는 중…' : linked ? '구글 계정으로 다시 연동' : '구글 계정으로 자동 연동'}
        </button>
        <button
          type="button"
          class={controls.button}
          disabled={busy}
          aria-expanded={pasteOpen}
          aria-controls="deploy-token-form"
          onClick={() => setPasteOpen((open) => !open)}
        >
          <i class="fi-rr-key" aria-hidden="true" /> 기기 토큰 붙여넣기
        </button>
        {linked && (
          <button type="button" class={controls.button} disabled={busy} onClick={() => void onUnlink()}>
            <i class="fi-rr-link-slash" aria-hidden="true" /> 연동 해제
          </button>
        )}
      </div>
      {pasteOpen && (
        <form id="deploy-token-form" class={styles.tokenForm} onSubmit={(e) => void onPaste(e)} aria-label="기기 토큰 붙여넣기">
          <div class={controls.field}>
            <label for="deploy-token">기기 토큰</label>
            <input
              id="deploy-token"
              type="password"
              value={token}
              autoComplete="off"
              spellcheck={false}
              aria-describedby="deploy-token-hint"
              onInput={(e) => setToken(e.currentTarget.value)}
              data-testid="deploy-token-input"
            />
            <span id="deploy-token-hint" class={controls.hint}>
              tavelund 웹사이트의 기기 관리에서 발급한 토큰(tvt_로 시작)을 붙여 넣으세요. 토큰은 이 컴퓨터의 키체인에만 저장되고 화면에는 보이지 않습니다.
            </span>
          </div>
          <div class={styles.row}>
            <button type="submit" class={controls.primary} disabled={busy}>
              {view.saving ? '저장하는 중…' : '토큰 저장'}
            </button>
            <button type="button" class={controls.button} onClick={() => { setToken(''); setPasteOpen(false); }}>
              취소
            </button>
          </div>
        </form>
      )}
      {dialog}
    </section>
  );
}
