// "출처 관리": the files whose copyright verdict a provenance record settles, and a form to register
// where one came from. The record is written by the back end (the teacher never edits the
// provenance file by hand), then the check runs again so the verdict shows the change.
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { InvokeError, invokeModule, messageOf } from '../../../api/invoke';
import { draftProblem, emptyDraft, LICENCE_CHOICES, OWN_WORK, type RecordDraft } from './findings';
import controls from '../../../ui/common/controls.module.css';
import styles from './PublishCheckPanel.module.css';

interface Props {
  slug: string;
  files: readonly string[];
  /** The file the teacher came from, chosen first. */
  initial: string | null;
  /** A record was saved: check again. */
  onSaved(): void;
  onClose(): void;
}

export const saveProvenance = (slug: string, draft: RecordDraft) =>
  invokeModule<unknown>('workspace', 'saveProvenance', { slug, ...draft });

export function ProvenancePanel({ slug, files, initial, onSaved, onClose }: Props) {
  const first = initial && files.includes(initial) ? initial : (files[0] ?? '');
  const [draft, setDraft] = useState<RecordDraft>(() => emptyDraft(first));
  const [saving, setSaving] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const [saved, setSaved] = useState<string[]>([]);
  const problem = useMemo(() => draftProblem(draft), [draft]);
  const headingRef = useRef<HTMLHeadingElement>(null);
  // Opened from a finding further down: bring the form into view and focus to it.
  useEffect(() => {
    headingRef.current?.scrollIntoView?.({ block: 'start' });
    headingRef.current?.focus();
  }, []);
  // Files registered here stay listed (marked) after the new check no longer asks for them.
  const shown = useMemo(() => [...new Set([...files, ...saved])].sort(), [files, saved]);
  const set = (key: keyof RecordDraft) => (event: Event) => {
    const value = (event.currentTarget as HTMLInputElement | HTMLSelectElement).value;
    setDraft((d) => ({ ...d, [key]: value, ...(key === 'license' && value === OWN_WORK && d.source.trim() === '' ? { source: OWN_WORK } : {}) }));
  };

  const submit = async (event: Event) => {
    event.preventDefault();
    if (problem || saving) return;
    setSaving(true);
    setFailure(null);
    try {
      await saveProvenance(slug, draft);
      setSaved((s) => [...s, draft.filePath]);
      const next = files.find((f) => f !== draft.filePath && !saved.includes(f));
      setDraft(emptyDraft(next ?? draft.filePath));
      onSaved();
    } catch (reason) {
      setFailure(reason instanceof InvokeError ? reason.message : messageOf(reason));
    } finally {
      setSaving(false);
    }
  };

  return (
    <section class={styles.provenance} aria-labelledby="provenance-title" data-testid="provenance-panel">
      <div class={styles.provenanceBar}>
        <h3 id="provenance-title" ref={headingRef} tabIndex={-1}>
          <i class="fi-rr-copyright" aria-hidden="true" /> 출처 관리
        </h3>
        <button type="button" class={controls.button} onClick={onClose}>
          닫기
        </button>
      </div>
      {shown.length === 0 ? (
        <p class={styles.muted}>출처를 등록해야 하는 파일이 없습니다.</p>
      ) : (
        <form onSubmit={(e) => void submit(e)} class={styles.provenanceForm}>
          <p class={controls.hint}>
            파일마다 받은 곳, 라이선스, 저작자 표시를 등록하면 <code>.oskaro/provenance.json</code>에 저장되고 다시 검사합니다. 사실과 다른 라이선스를 적으면 안 됩니다.
          </p>
          <label>
            파일
            <select value={draft.filePath} onChange={set('filePath')} data-testid="provenance-file">
              {shown.map((f) => (
                <option key={f} value={f}>
                  {saved.includes(f) ? `✓ ${f}` : f}
                </option>
              ))}
            </select>
          </label>
          <label>
            라이선스
            <select value={draft.license} onChange={set('license')} data-testid="provenance-license" required>
              <option value="">고르세요</option>
              {LICENCE_CHOICES.map((c) => (
                <option key={c.value} value={c.value}>
                  {c.label}
                </option>
              ))}
            </select>
          </label>
          <label>
            출처 (받은 곳의 주소나 이름)
            <input type="text" value={draft.source} onInput={set('source')} maxLength={500} data-testid="provenance-source" />
          </label>
          <label>
            저작자
            <input type="text" value={draft.author} onInput={set('author')} maxLength={200} data-testid="provenance-author" />
          </label>
          <label>
            저작자 표시 문구
            <input type="text" value={draft.attribution} onInput={set('attribution')} maxLength={500} placeholder="예: 사진: 홍길동, CC BY 4.0" data-testid="provenance-attribution" />
          </label>
          {problem && <p class={styles.muted} data-testid="provenance-problem">{problem}</p>}
          {failure && (
            <p class={styles.problem} role="alert" data-testid="provenance-failure">
              저장하지 못했습니다. {failure}
            </p>
          )}
          <button type="submit" class={controls.primary} disabled={!!problem || saving} data-testid="provenance-save">
            {saving ? '저장 중…' : '등록하고 다시 검사'}
          </button>
        </form>
      )}
      {saved.length > 0 && (
        <p role="status" data-testid="provenance-saved">
          등록됨: {saved.join(', ')}
        </p>
      )}
    </section>
  );
}
