// "배포할 곳": one of the teacher's tavelund apps, a webhook address, or a git remote and a feat/
// branch. Radio groups, so arrow keys move within them and every choice is named.
import type { ComponentChildren } from 'preact';
import controls from '../../../ui/common/controls.module.css';
import { isProtectedBranch, suggestFeatureBranch } from '../git/gitWork';
import type { DeployTarget } from './api';
import { emptyAppsText, type AppsState } from './appsRun';
import { TARGET_NAMES, type TargetChoice } from './deployRun';
import styles from './DeployPanel.module.css';

interface Props {
  slug: string;
  choice: TargetChoice;
  onChange(change: Partial<TargetChoice>): void;
  apps: AppsState;
  linked: boolean;
  onReloadApps(): void;
  disabled: boolean;
}

const TARGETS: ReadonlyArray<{ id: DeployTarget; icon: string; hint: string }> = [
  { id: 'tavelund', icon: 'fi-rr-rocket-lunch', hint: '학생들이 주소로 바로 여는 tavelund 앱으로 게시합니다.' },
  { id: 'webhook', icon: 'fi-rr-webhook', hint: '학교 서버 같은 웹훅 주소에 빌드 결과 요약을 보냅니다.' },
  { id: 'git', icon: 'fi-rr-code-branch', hint: '프로젝트를 Git 원격 저장소의 작업 브랜치로 푸시합니다.' },
];

export function TargetChooser({ slug, choice, onChange, apps, linked, onReloadApps, disabled }: Props) {
  return (
    <section class={styles.section} aria-labelledby="deploy-target-title" data-testid="deploy-target">
      <h3 id="deploy-target-title" class={styles.sectionTitle}>
        <i class="fi-rr-globe" aria-hidden="true" /> 배포할 곳
      </h3>
      <fieldset class={styles.choices} disabled={disabled}>
        <legend class={styles.legend}>배포 방식</legend>
        {TARGETS.map((t) => (
          <label key={t.id} class={styles.choice} data-checked={choice.target === t.id}>
            <input type="radio" name={`deploy-target-${slug}`} value={t.id} checked={choice.target === t.id} onChange={() => onChange({ target: t.id })} />
            <span>
              <strong>
                <i class={t.icon} aria-hidden="true" /> {TARGET_NAMES[t.id]}
              </strong>
              <span class={controls.hint}>{t.hint}</span>
            </span>
          </label>
        ))}
      </fieldset>
      {choice.target === 'tavelund' && <AppList {...{ slug, choice, onChange, apps, linked, onReloadApps, disabled }} />}
      {choice.target === 'webhook' && (
        <div class={controls.field}>
          <label for={`deploy-webhook-${slug}`}>웹훅 주소</label>
          <input
            id={`deploy-webhook-${slug}`}
            type="url"
            value={choice.webhookUrl}
            placeholder="https://"
            autoComplete="off"
            spellcheck={false}
            disabled={disabled}
            aria-describedby={`deploy-webhook-hint-${slug}`}
            onInput={(e) => onChange({ webhookUrl: e.currentTarget.value })}
          />
          <span id={`deploy-webhook-hint-${slug}`} class={controls.hint}>
            보안 정책이 허용하는 주소로만 보냅니다. 주소에 비밀 값이 들어 있을 수 있어 편집기를 다시 열면 지워집니다.
          </span>
        </div>
      )}
      {choice.target === 'git' && (
        <div class={styles.gitFields}>
          <div class={controls.field}>
            <label for={`deploy-remote-${slug}`}>원격 저장소</label>
            <input
              id={`deploy-remote-${slug}`}
              value={choice.gitRemote}
              autoComplete="off"
              spellcheck={false}
              disabled={disabled}
              onInput={(e) => onChange({ gitRemote: e.currentTarget.value })}
            />
          </div>
          <div class={controls.field}>
            <label for={`deploy-branch-${slug}`}>브랜치</label>
            <input
              id={`deploy-branch-${slug}`}
              value={choice.gitBranch}
              autoComplete="off"
              spellcheck={false}
              disabled={disabled}
              aria-describedby={`deploy-branch-hint-${slug}`}
              onInput={(e) => onChange({ gitBranch: e.currentTarget.value })}
            />
            <span id={`deploy-branch-hint-${slug}`} class={controls.hint}>
              main이나 master에는 바로 올릴 수 없습니다. {suggestFeatureBranch('', slug)}처럼 feat/로 시작하는 작업 브랜치를 쓰세요.
            </span>
            {isProtectedBranch(choice.gitBranch) && (
              <button type="button" class={`${controls.button} ${styles.useBranch}`} disabled={disabled} onClick={() => onChange({ gitBranch: suggestFeatureBranch('', slug) })}>
                브랜치를 {suggestFeatureBranch('', slug)}(으)로 바꾸기
              </button>
            )}
          </div>
        </div>
      )}
    </section>
  );
}

function AppList({ slug, choice, onChange, apps, linked, onReloadApps, disabled }: Props) {
  let body: ComponentChildren;
  if (!linked) {
    body = <p class={controls.hint}>이 컴퓨터를 연동하면 tavelund 계정의 앱 목록이 여기에 나옵니다.</p>;
  } else if (apps.kind === 'loading' || apps.kind === 'idle') {
    body = (
      <p class={controls.hint} role="status">
        <i class={`fi-rr-spinner ${styles.spin}`} aria-hidden="true" /> 앱 목록을 불러오는 중…
      </p>
    );
  } else if (apps.kind === 'failed') {
    body = (
      <div class={styles.bad} role="alert" data-testid="deploy-apps-problem">
        <p>
          <i class="fi-rr-triangle-warning" aria-hidden="true" /> <strong>문제:</strong> {apps.problem.text}
        </p>
        {apps.problem.detail && (
          <details>
            <summary>자세히</summary>
            <code>{apps.problem.detail}</code>
          </details>
        )}
      </div>
    );
  } else if (apps.apps.length === 0) {
    body = (
      <p class={styles.note} data-testid="deploy-apps-empty">
        <i class="fi-rr-info" aria-hidden="true" /> {emptyAppsText(apps)}
      </p>
    );
  } else {
    body = (
      <fieldset class={styles.choices} disabled={disabled} data-testid="deploy-apps">
        <legend class={styles.legend}>내 tavelund 앱</legend>
        {apps.apps.map((app) => (
          <label key={app.id} class={styles.choice} data-checked={choice.appId === app.id}>
            <input type="radio" name={`deploy-app-${slug}`} value={String(app.id)} checked={choice.appId === app.id} onChange={() => onChange({ appId: app.id })} />
            <span>
              <strong>{app.title}</strong>
              <span class={controls.hint}>
                앱 번호 {app.id}
                {app.slug ? ` · ${app.slug}` : ''}
              </span>
            </span>
          </label>
        ))}
      </fieldset>
    );
  }
  return (
    <div class={styles.apps}>
      <div class={styles.row}>
        <span class={styles.subTitle}>게시할 앱</span>
        {linked && (
          <button type="button" class={controls.button} disabled={disabled || apps.kind === 'loading'} onClick={onReloadApps}>
            <i class="fi-rr-refresh" aria-hidden="true" /> 다시 불러오기
          </button>
        )}
      </div>
      {body}
    </div>
  );
}
