// "수업 지도안": pick one of the forms, type what you know (the rest comes from the sample
// lesson), edit the draft, and export it as Markdown into a project or as a download. What the
// teacher typed is kept when another area is visited and when the editor restarts.
import { useEffect, useMemo, useState } from 'preact/hooks';
import type { JSX } from 'preact';
import { toastFailure as report } from '../../ui/common/errors';
import { ProjectPicker, useProjectChoices } from '../../ui/common/ProjectPicker';
import { showToast } from '../../ui/toasts';
import {
  DRAFT_FIELDS,
  downloadMarkdown,
  exportDoc,
  generateDraft,
  getTemplates,
  type GenerateRequest,
  type LessonPlanDraft,
  type TemplateInfo,
} from './api';
import { DraftEditor } from './DraftEditor';
import { EMPTY_REQUEST, lessonWork } from './lessonWork';
import { useKept } from '../../ui/common/keptState';
import styles from './LessonPlanPanel.module.css';

export function LessonPlanPanel() {
  const [templates, setTemplates] = useState<TemplateInfo[]>([]);
  const [sample, setSample] = useState<LessonPlanDraft | null>(null);
  const projects = useProjectChoices(report);
  const [work, setWork] = useKept(useMemo(lessonWork, []));
  const { request, draft, projectSlug, fileName } = work;
  const setRequest = (next: GenerateRequest | ((r: GenerateRequest) => GenerateRequest)) =>
    setWork((w) => ({ ...w, request: typeof next === 'function' ? next(w.request) : next }));
  const setDraft = (next: LessonPlanDraft | null) => setWork((w) => ({ ...w, draft: next }));
  const setProjectSlug = (projectSlug: string) => setWork((w) => ({ ...w, projectSlug }));
  const setFileName = (fileName: string) => setWork((w) => ({ ...w, fileName }));
  const [savedPath, setSavedPath] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    getTemplates()
      .then((list) => {
        setTemplates(list);
        setRequest((r) => (r.templateId === '' && list.length > 0 ? { ...r, templateId: list[0].id } : r));
      })
      .catch(report);
    // The sample draft's values are the placeholders: the teacher sees what an empty field becomes.
    generateDraft(EMPTY_REQUEST).then(setSample).catch(report);
  }, []);

  const run = async (work: () => Promise<void>) => {
    setBusy(true);
    try {
      await work();
    } catch (reason) {
      report(reason);
    } finally {
      setBusy(false);
    }
  };

  const onGenerate = (event: JSX.TargetedEvent<HTMLFormElement>) => {
    event.preventDefault();
    void run(async () => {
      setDraft(await generateDraft(request));
      setSavedPath(null);
    });
  };

  const onExport = () =>
    void run(async () => {
      if (!draft) return;
      const result = await exportDoc(draft, projectSlug, fileName);
      setSavedPath(result.savedPath);
      if (result.savedPath === '') {
        showToast('지도안을 프로젝트에 저장하지 못했습니다. 프로젝트와 파일 이름(폴더가 있는지)을 확인해 주세요.');
      }
    });

  const onDownload = () =>
    void run(async () => {
      if (!draft) return;
      const result = await exportDoc(draft, '', fileName);
      downloadMarkdown(result.fileName, result.markdown);
    });

  return (
    <section class={styles.panel} aria-labelledby="lesson-heading">
      <h1 id="lesson-heading">수업 지도안</h1>

      <form class={styles.form} onSubmit={onGenerate} aria-label="지도안 정보">
        <fieldset class={styles.templates}>
          <legend>양식</legend>
          {templates.map((t) => (
            <label key={t.id} class={request.templateId === t.id ? styles.chosen : undefined}>
              <input
                type="radio"
                name="templateId"
                value={t.id}
                checked={request.templateId === t.id}
                onChange={() => setRequest((r) => ({ ...r, templateId: t.id }))}
              />
              <strong>{t.title}</strong>
              <span class={styles.muted}>
                {t.category} · {t.defaultRole}
              </span>
              <span>{t.description}</span>
            </label>
          ))}
        </fieldset>
        <p class={styles.muted}>비워 둔 항목은 예시 수업의 내용으로 채워집니다.</p>
        <div class={styles.overview}>
          {DRAFT_FIELDS.map(([key, label]) => (
            <label key={key} class={key === 'learningGoal' || key === 'standard' || key === 'keyQuestion' ? styles.wide : undefined}>
              {label}
              <input
                name={key}
                lang="ko"
                value={request[key]}
                placeholder={sample?.[key] ?? ''}
                onInput={(e) => {
                  const value = e.currentTarget.value;
                  setRequest((r) => ({ ...r, [key]: value }));
                }}
              />
            </label>
          ))}
        </div>
        <button type="submit" class={styles.primary} disabled={busy}>
          <i class="fi-rr-magic-wand" aria-hidden="true" /> 초안 만들기
        </button>
      </form>

      {draft && (
        <>
          <DraftEditor draft={draft} onChange={(next) => { setDraft(next); setSavedPath(null); }} />
          <section class={styles.exporter} aria-label="내보내기">
            <h2>Markdown으로 내보내기</h2>
            <div class={styles.overview}>
              <ProjectPicker
                label="저장할 프로젝트"
                projects={projects}
                value={projectSlug}
                onChange={setProjectSlug}
                none={{ value: '', text: '프로젝트를 고르세요' }}
              />
              <label>
                파일 이름
                <input lang="ko" value={fileName} placeholder="비우면 교과와 주제로 이름을 짓습니다" onInput={(e) => setFileName(e.currentTarget.value)} />
              </label>
            </div>
            <div class={styles.actions}>
              <button type="button" class={styles.primary} disabled={busy || projectSlug === ''} onClick={onExport}>
                <i class="fi-rr-disk" aria-hidden="true" /> 프로젝트로 내보내기
              </button>
              <button type="button" disabled={busy} onClick={onDownload}>
                <i class="fi-rr-download" aria-hidden="true" /> Markdown 내려받기
              </button>
            </div>
            {savedPath && (
              <p class={styles.saved} data-testid="lesson-saved-path">
                저장했습니다: <code>{savedPath}</code>
              </p>
            )}
          </section>
        </>
      )}
    </section>
  );
}
