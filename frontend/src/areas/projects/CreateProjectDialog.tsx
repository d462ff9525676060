// New project: a template picker (the six templates with their icons, the classroom ones first
// and one of them chosen, each explained in a teacher's words), the name, and a slug suggested
// from the name until the teacher edits the slug by hand.
import { useEffect, useState } from 'preact/hooks';
import { createProject, listTemplates, type Project, type TemplateInfo } from './api';
import { Dialog } from '../../ui/common/Dialog';
import { toastFailure as toastError } from '../../ui/common/errors';
import { showToast } from '../../ui/toasts';
import { slugProblem, suggestSlug } from './slug';
import { CLASSROOM_TEMPLATES, defaultTemplate, iconClasses, orderTemplates, teacherWords } from './templates';
import controls from '../../ui/common/controls.module.css';
import styles from './CreateProjectDialog.module.css';

interface Props {
  takenSlugs: readonly string[];
  onCreated(project: Project): void;
  onClose(): void;
}

/** The creation's result when the computer lacks the project's build program. */
export const createdWithNoticeText = (name: string, notice: string) => `'${name}' 프로젝트를 만들었습니다. 빌드하기 전에 확인하세요: ${notice}`;

export function CreateProjectDialog({ takenSlugs, onCreated, onClose }: Props) {
  const [templates, setTemplates] = useState<TemplateInfo[] | null>(null);
  // null until the teacher picks one: the default then follows the catalogue that arrived.
  const [picked, setPicked] = useState<string | null>(null);
  const template = picked ?? defaultTemplate(templates ?? []);
  const [name, setName] = useState('');
  // null while the slug follows the name; the teacher's own text once they type one.
  const [ownSlug, setOwnSlug] = useState<string | null>(null);
  const slug = ownSlug ?? suggestSlug(name);
  const [shown, setShown] = useState(false);
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    listTemplates()
      .then((list) => setTemplates(orderTemplates(list)))
      .catch((reason) => {
        setTemplates([]);
        toastError(reason);
      });
  }, []);

  const nameProblem = name.trim() === '' ? '프로젝트 이름을 입력해 주세요.' : null;
  const slugIssue = slugProblem(slug, takenSlugs);

  const submit = async () => {
    setShown(true);
    if (nameProblem || slugIssue || busy) return;
    setBusy(true);
    try {
      const project = await createProject(name, slug, template);
      // The project is made either way; what the computer lacks to build it is said at once.
      if (project.notice) showToast(createdWithNoticeText(project.name, project.notice), 'info');
      onCreated(project);
    } catch (reason) {
      toastError(reason);
      setBusy(false);
    }
  };

  return (
    <Dialog
      title="새 프로젝트 만들기"
      wide
      onCancel={onClose}
      onSubmit={() => void submit()}
      actions={
        <>
          <button type="button" class={controls.button} onClick={onClose}>
            취소
          </button>
          <button type="submit" class={controls.primary} disabled={busy || !templates}>
            {busy ? '만드는 중…' : '만들기'}
          </button>
        </>
      }
    >
      <fieldset class={styles.templates}>
        <legend>템플릿</legend>
        {templates === null && <p class={controls.hint}>템플릿을 불러오는 중입니다…</p>}
        <div class={styles.grid} role="radiogroup" aria-label="템플릿">
          {templates?.map((t) => (
            <label key={t.id} class={styles.card} data-selected={t.id === template}>
              <input
                type="radio"
                name="template"
                value={t.id}
                checked={t.id === template}
                onChange={() => setPicked(t.id)}
                aria-describedby={`template-${t.id}-description`}
              />
              <i class={iconClasses(t.icon)} aria-hidden="true" />
              <span class={styles.cardName}>
                {t.name}
                {CLASSROOM_TEMPLATES.includes(t.id) && <span class={styles.badge}>수업용 추천</span>}
              </span>
              <span id={`template-${t.id}-description`} class={styles.cardDescription}>
                {teacherWords(t)}
                {t.notice && (
                  <>
                    {' '}
                    <strong data-testid={`template-${t.id}-notice`}>{t.notice}</strong>
                  </>
                )}
              </span>
            </label>
          ))}
        </div>
      </fieldset>
      <div class={styles.fields}>
        <label class={controls.field}>
          프로젝트 이름
          <input
            lang="ko"
            autoFocus
            value={name}
            aria-invalid={shown && !!nameProblem}
            onInput={(e) => setName(e.currentTarget.value)}
          />
          {shown && nameProblem && (
            <span class={controls.problem} role="alert">
              {nameProblem}
            </span>
          )}
        </label>
        <label class={controls.field}>
          프로젝트 식별자 (slug)
          <input
            value={slug}
            spellcheck={false}
            autoCapitalize="off"
            aria-invalid={shown && !!slugIssue}
            onInput={(e) => setOwnSlug(e.currentTarget.value === '' ? null : e.currentTarget.value)}
          />
          <span class={controls.hint}>폴더 이름과 주소에 쓰입니다. 이름을 쓰면 자동으로 제안됩니다.</span>
          {shown && slugIssue && (
            <span class={controls.problem} role="alert">
              {slugIssue}
            </span>
          )}
        </label>
      </div>
    </Dialog>
  );
}
