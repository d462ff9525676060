// "에디터 정보": the version, the modules the back end registered (GetModules), and a small form
// to call one module operation by hand, for checking the bridge and the module kernel.
import { useEffect, useState } from 'preact/hooks';
import type { JSX } from 'preact';
import { loadModules, type ShownAppInfo } from '../api/app-info';
import { InvokeError, invokeModule, messageOf, explainError } from '../api/invoke';
import type { ModuleManifest } from '../bridge/types';
import { showToast } from './toasts';
import styles from './AboutPanel.module.css';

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

  return (
    <section class={styles.panel} aria-labelledby="about-heading">
      <h1 id="about-heading">에디터 정보</h1>
      <dl class={styles.facts}>
        <dt>버전</dt>
        <dd data-testid="about-version">{info.version}</dd>
        <dt>빌드</dt>
        <dd>{info.testBuild ? '테스트 빌드' : '정식 빌드'}</dd>
      </dl>

      <h2>등록된 모듈</h2>
      {modules === null && <p class={styles.muted}>모듈 목록을 불러오는 중입니다…</p>}
      {modules !== null && modules.length === 0 && (
        <p class={styles.muted} data-testid="no-modules">
          아직 등록된 모듈이 없습니다.
        </p>
      )}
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
        <button type="submit" disabled={busy}>
          <i class="fi-rr-play" aria-hidden="true" /> 호출하기
        </button>
      </form>
      {output !== null && (
        <pre class={styles.output} data-testid="invoke-output">
          {output}
        </pre>
      )}
    </section>
  );
}
