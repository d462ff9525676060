// "에디터 정보": what the editor is and does, in a teacher's words, with its version. Behind the
// developer setting: the modules the back end registered (GetModules) and a small form to call
// one module operation by hand, for checking the bridge and the module kernel. It also says how
// the commands the editor starts are confined, and plainly when this computer cannot confine them.
import { useEffect, useState } from 'preact/hooks';
import type { JSX } from 'preact';
import { loadModules, type ShownAppInfo } from '../api/app-info';
import { InvokeError, invokeModule, messageOf, explainError } from '../api/invoke';
import type { ModuleManifest } from '../bridge/types';
import { MODE_NAMES } from '../api/sandbox';
import { developerToolsShown, showDeveloperTools } from './developerSetting';
import { WeakerProtectionNotice } from './common/Sandbox';
import { showToast } from './toasts';
import controls from './common/controls.module.css';
import styles from './AboutPanel.module.css';

/** What each module lets a teacher do, by module id. */
const TEACHER_WORDS: Readonly<Record<string, { title: string; text: string }>> = {
  workspace: { title: '프로젝트', text: '템플릿으로 새 앱을 만들고, 파일을 고치고, 터미널에서 빌드해 봅니다.' },
  agent: { title: 'AI 도우미', text: '프로젝트에 대해 AI와 이야기합니다. AI가 제안한 명령은 선생님이 허락할 때만 실행됩니다.' },
  hwpform: { title: '수업 지도안', text: '수업 지도안 초안을 만들고 다듬어 파일로 내보냅니다.' },
  auth: { title: '내 정보', text: '로그인하고 선생님 프로필을 관리합니다.' },
  market: { title: '마켓', text: '완성한 앱을 마켓에 올리고 심사 상태를 확인합니다.' },
  upgrade: { title: '업데이트', text: '새 버전이 나왔는지 확인하고 설치합니다.' },
};

interface Props {
  info: ShownAppInfo;
}

function show(value: unknown): string {
  return typeof value === 'string' ? value : JSON.stringify(value, null, 2);
}

export function AboutPanel({ info }: Props) {
  const [modules, setModules] = useState<ModuleManifest[] | null>(null);
  const [moduleId, setModuleId] = useState('');
  const [operation, setOperation] = useState('');
  const [payload, setPayload] = useState('');
  const [output, setOutput] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [developer, setDeveloper] = useState(developerToolsShown);

  useEffect(() => {
    loadModules()
      .then(setModules)
      .catch((reason: unknown) => {
        setModules([]);
        showToast(explainError(messageOf(reason)));
      });
  }, []);

  const onSubmit = async (event: JSX.TargetedEvent<HTMLFormElement>) => {
    event.preventDefault();
    setBusy(true);
    setOutput(null);
    try {
      const result = await invokeModule(moduleId, operation, payload.trim() === '' ? undefined : payload);
      setOutput(show(result));
    } catch (reason) {
      const error = reason instanceof InvokeError ? reason : new InvokeError(messageOf(reason));
      showToast(error.message);
      if (error.hasResult) setOutput(show(error.result));
    } finally {
      setBusy(false);
    }
  };

  const toggleDeveloper = (on: boolean) => {
    showDeveloperTools(on);
    setDeveloper(on);
  };

  return (
    <section class={styles.panel} aria-labelledby="about-heading">
      <h1 id="about-heading">에디터 정보</h1>
      <p class={styles.intro}>
        타벨룬드 에디터는 선생님이 수업에 쓸 작은 웹 앱을 AI 도우미와 함께 만들고, 확인하고, 학생들에게 나눠 줄 수 있게
        돕는 프로그램입니다. 학생 개인정보나 비밀 키가 앱에 들어가지 않도록 에디터가 함께 살펴봅니다.
      </p>
      <dl class={styles.facts}>
        <dt>버전</dt>
        <dd data-testid="about-version">{info.version}</dd>
        <dt>빌드</dt>
        <dd>{info.testBuild ? '테스트 빌드 (정식 출시 전 시험판)' : '정식 빌드'}</dd>
        {info.sandbox && (
          <>
            <dt>명령 보호</dt>
            <dd data-testid="about-sandbox">
              {MODE_NAMES[info.sandbox.mode]}
              {info.sandbox.landlockAbi > 0 && ` · ABI ${info.sandbox.landlockAbi}`}
              {info.sandbox.summary && <span class={styles.sandboxSummary}>{info.sandbox.summary}</span>}
            </dd>
          </>
        )}
      </dl>
      {info.sandbox?.weaker && (
        <div class={styles.notice}>
          <WeakerProtectionNotice sandbox={info.sandbox} />
        </div>
      )}
      {info.sandbox && !info.sandbox.weaker && (info.sandbox.canWrite.length > 0 || info.sandbox.cannotRead.length > 0) && (
        <>
          <h2>명령이 닿을 수 있는 곳</h2>
          <p class={styles.muted}>터미널, AI 도우미, 빌드, Git이 실행하는 명령은 격리되어 아래 범위 안에서만 움직입니다.</p>
          <dl class={styles.reach}>
            {info.sandbox.canWrite.length > 0 && (
              <>
                <dt>쓸 수 있는 곳</dt>
                <dd>
                  <ul>
                    {info.sandbox.canWrite.map((item) => (
                      <li key={item}>{item}</li>
                    ))}
                  </ul>
                </dd>
              </>
            )}
            {info.sandbox.cannotRead.length > 0 && (
              <>
                <dt>읽을 수 없는 곳</dt>
                <dd>
                  <ul>
                    {info.sandbox.cannotRead.map((item) => (
                      <li key={item}>{item}</li>
                    ))}
                  </ul>
                </dd>
              </>
            )}
          </dl>
        </>
      )}

      <h2>에디터로 할 수 있는 일</h2>
      {modules === null && <p class={styles.muted}>불러오는 중입니다…</p>}
      {modules !== null && modules.length === 0 && (
        <p class={styles.muted} data-testid="no-modules">
          지금은 쓸 수 있는 기능이 없습니다. 에디터를 다시 시작해 보세요.
        </p>
      )}
      {modules !== null && modules.length > 0 && (
        <ul class={styles.modules} data-testid="feature-list">
          {modules.map((m) => {
            const words = TEACHER_WORDS[m.id];
            return (
              <li key={m.id}>
                <strong>{words?.title ?? m.displayName}</strong>
                <p>{words?.text ?? m.description}</p>
              </li>
            );
          })}
        </ul>
      )}

      <h2>개발자 설정</h2>
      <label class={styles.toggle}>
        <input type="checkbox" checked={developer} onChange={(e) => toggleDeveloper(e.currentTarget.checked)} />
        개발자 도구 보이기
      </label>
      <p class={styles.muted}>에디터를 점검하는 개발자를 위한 도구입니다. 수업 준비에는 필요하지 않습니다.</p>

      {developer && (
        <>
          <h2>등록된 모듈</h2>
          {modules !== null && modules.length > 0 && (
            <ul class={styles.modules} data-testid="module-list">
              {modules.map((m) => (
                <li key={m.id}>
                  <strong>{m.displayName}</strong> <code>{m.id}</code>
                  {m.description && <p>{m.description}</p>}
                  <p class={styles.muted}>
                    동작 {m.operations?.length ?? 0}개 · 권한 {m.capabilities?.length ?? 0}개
                  </p>
                </li>
              ))}
            </ul>
          )}

          <h2>모듈 호출 점검</h2>
          <form class={styles.form} onSubmit={onSubmit} aria-label="모듈 호출 점검">
            <label>
              모듈 ID
              <input name="moduleId" lang="ko" value={moduleId} onInput={(e) => setModuleId(e.currentTarget.value)} placeholder="예: workspace" />
            </label>
            <label>
              동작
              <input name="operation" lang="ko" value={operation} onInput={(e) => setOperation(e.currentTarget.value)} placeholder="예: listProjects" />
            </label>
            <label class={styles.wide}>
              요청 내용 (JSON, 비우면 {'{}'})
              <textarea name="payload" lang="ko" rows={3} value={payload} onInput={(e) => setPayload(e.currentTarget.value)} />
            </label>
            <button type="submit" class={controls.primary} disabled={busy}>
              <i class="fi-rr-play" aria-hidden="true" /> 호출하기
            </button>
          </form>
          {output !== null && (
            <pre class={styles.output} data-testid="invoke-output">
              {output}
            </pre>
          )}
        </>
      )}
    </section>
  );
}
