// The interface's own title bar (the window is frameless). Window controls appear only when the
// native shell offers them; in a browser (serve mode) the bar is only a heading.
import type { JSX } from 'preact';
import type { ShellControls } from '../bridge/types';
import styles from './TitleBar.module.css';

interface Props {
  version: string;
  testBuild: boolean;
  shell?: ShellControls;
}

export function TitleBar({ version, testBuild, shell }: Props) {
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
    </header>
  );
}
