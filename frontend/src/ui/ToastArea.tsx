// Notices at the top, centred below the title bar: the buttons teachers press most (실행, 보내기,
// 만들기) sit at the bottom of their screens, where a toast would cover them.
import { useEffect, useState } from 'preact/hooks';
import { dismissToast, subscribeToasts, type Toast } from './toasts';
import styles from './ToastArea.module.css';

export function ToastArea() {
  const [toasts, setToasts] = useState<readonly Toast[]>([]);
  useEffect(() => subscribeToasts(setToasts), []);
  return (
    <div class={styles.area} role="status" aria-live="polite" data-testid="toast-area">
      {toasts.map((toast) => (
        <div key={toast.id} class={`${styles.toast} ${styles[toast.kind]}`} data-testid="toast">
          <i class={toast.kind === 'error' ? 'fi-rr-exclamation' : 'fi-rr-info'} aria-hidden="true" />
          <div class={styles.body}>
            <p>{toast.text}</p>
            {toast.detail && (
              <details>
                <summary>자세히</summary>
                <pre>{toast.detail}</pre>
              </details>
            )}
          </div>
          <button type="button" aria-label="알림 닫기" title="닫기" onClick={() => dismissToast(toast.id)}>
            <i class="fi-rr-cross-small" />
          </button>
        </div>
      ))}
    </div>
  );
}
