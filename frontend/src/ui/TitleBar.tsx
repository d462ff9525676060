// The interface's own title bar (the window is frameless). Window controls appear only when the
// native shell offers them; in a browser (serve mode) the bar is only a heading.
import type { JSX } from 'preact';
import type { ShellControls } from '../bridge/types';
import type { UserSession } from '../areas/account/api';
import { Avatar } from '../areas/account/AccountPanel';
import { shownName } from '../areas/account/session';
import styles from './TitleBar.module.css';

interface Props {
  version: string;
  testBuild: boolean;
  shell?: ShellControls;
  /** The signed-in teacher, shown at the right; absent or signed out shows a sign-in button. */
  session?: UserSession;
  /** Opens the account area ("내 정보"). */
  onAccount?: () => void;
}

export function TitleBar({ version, testBuild, shell, session, onAccount }: Props) {
  const onMouseDown = (event: JSX.TargetedMouseEvent<HTMLElement>) => {
    if (!shell || event.button !== 0) return;
    if ((event.target as HTMLElement).closest('button')) return;
    if (event.detail === 2) {
      void shell.ToggleMaximise();
      return;
    }
    void shell.StartDrag();
  };

  return (
    <header class={styles.bar} data-drag-region="" onMouseDown={onMouseDown}>
      <div class={styles.title}>
        <span class={styles.logo} aria-hidden="true">
          <i class="fi-rr-cube" />
        </span>
        <span class={styles.name}>타벨룬드 에디터</span>
        <span class={styles.version} data-testid="app-version">
          v{version}
        </span>
        {testBuild && <span class={styles.badge}>테스트</span>}
      </div>
      <div class={styles.end}>
        {onAccount && (
          <button
            type="button"
            class={styles.account}
            onClick={onAccount}
            data-testid="title-account"
            title="내 정보 열기"
          >
            {session?.isLoggedIn ? (
              <>
                <Avatar session={session} size={22} />
                <span>{shownName(session)}</span>
              </>
            ) : (
              <>
                <i class="fi-rr-user" aria-hidden="true" />
                <span>로그인</span>
              </>
            )}
          </button>
        )}
        {shell && (
          <div class={styles.controls} role="group" aria-label="창 조절">
            <button type="button" class={styles.control} title="최소화" aria-label="최소화" onClick={() => void shell.Minimise()}>
              <i class="fi-rr-minus-small" />
            </button>
            <button type="button" class={styles.control} title="최대화 또는 복원" aria-label="최대화 또는 복원" onClick={() => void shell.ToggleMaximise()}>
              <i class="fi-rr-square" />
            </button>
            <button type="button" class={`${styles.control} ${styles.close}`} title="닫기" aria-label="닫기" onClick={() => void shell.Close()}>
              <i class="fi-rr-cross-small" />
            </button>
          </div>
        )}
      </div>
    </header>
  );
}
