// The teacher's projects, most recently changed first, each with its template's title: open,
// rename, open the folder, delete (after confirmation), and create a new one from a template.
import { useEffect, useState } from 'preact/hooks';
import { deleteProject, listProjects, listTemplates, openProjectFolder, renameProject, type Project, type TemplateInfo } from './api';
import { byLastChange } from './projectOrder';
import { templateTitle } from './templates';
import { useConfirm } from '../../ui/common/ConfirmDialog';
import { CreateProjectDialog } from './CreateProjectDialog';
import { toastFailure } from '../../ui/common/errors';
import { PromptDialog } from '../../ui/common/PromptDialog';
import controls from '../../ui/common/controls.module.css';
import styles from './ProjectList.module.css';

interface Props {
  onOpen(project: Project): void;
  onDeleted(slug: string): void;
}

const shownDate = (stamp: string) => {
  const date = new Date(stamp);
  return Number.isNaN(date.getTime()) ? stamp : date.toLocaleString('ko-KR', { dateStyle: 'medium', timeStyle: 'short' });
};

export function ProjectList({ onOpen, onDeleted }: Props) {
  const [projects, setProjects] = useState<Project[] | null>(null);
  const [templates, setTemplates] = useState<TemplateInfo[]>([]);
  const [creating, setCreating] = useState(false);
  const [renaming, setRenaming] = useState<Project | null>(null);
  const [confirmElement, confirm] = useConfirm();

  const reload = () =>
    listProjects()
      .then((list) => setProjects(byLastChange(Array.isArray(list) ? list : [])))
      .catch((reason) => {
        setProjects((current) => current ?? []);
        toastFailure(reason);
      });
  useEffect(() => {
    void reload();
    // Only for the titles: without them the list still works and shows the ids.
    listTemplates()
      .then((list) => setTemplates(Array.isArray(list) ? list : []))
      .catch(() => undefined);
  }, []);

  const remove = async (project: Project) => {
    const sure = await confirm({
      title: '프로젝트 삭제',
      message: `"${project.name}" 프로젝트와 폴더 안의 모든 파일을 삭제합니다. 되돌릴 수 없습니다. 삭제할까요?`,
      confirmLabel: '삭제',
      danger: true,
    });
    if (!sure) return;
    try {
      await deleteProject(project.slug);
      onDeleted(project.slug);
    } catch (reason) {
      toastFailure(reason);
    }
    await reload();
  };

  const rename = async (project: Project, name: string) => {
    try {
      await renameProject(project.slug, name);
    } catch (reason) {
      toastFailure(reason);
      throw reason;
    }
    await reload();
  };

  return (
    <section class={styles.panel} aria-labelledby="projects-heading">
      <header class={styles.header}>
        <h1 id="projects-heading">프로젝트</h1>
        <button type="button" class={controls.primary} onClick={() => setCreating(true)}>
          <i class="fi-rr-plus" aria-hidden="true" /> 새 프로젝트
        </button>
      </header>
      {projects === null && <p class={styles.muted}>프로젝트 목록을 불러오는 중입니다…</p>}
      {projects?.length === 0 && (
        <p class={styles.muted}>아직 프로젝트가 없습니다. "새 프로젝트"로 첫 프로젝트를 만들어 보세요.</p>
      )}
      {!!projects?.length && (
        <ul class={styles.list} aria-label="프로젝트 목록">
          {projects.map((p) => (
            <li key={p.slug} class={styles.item}>
              {/* Named by everything it shows, then what it does ("… 열기"). */}
              <button type="button" class={styles.open} onClick={() => onOpen(p)}>
                <i class="fi-rr-folder" aria-hidden="true" />
                <span class={styles.name}>{p.name}</span>
                <span class={styles.meta}>
                  {templateTitle(p.template, templates)} · 마지막 변경 {shownDate(p.updatedAt)}
                </span>
                <span class="visually-hidden"> 열기</span>
              </button>
              <div class={styles.actions}>
                <button type="button" class={controls.icon} title="이름 바꾸기" aria-label={`${p.name} 이름 바꾸기`} onClick={() => setRenaming(p)}>
                  <i class="fi-rr-pencil" aria-hidden="true" />
                </button>
                <button
                  type="button"
                  class={controls.icon}
                  title="폴더 열기"
                  aria-label={`${p.name} 폴더 열기`}
                  onClick={() => openProjectFolder(p.slug).catch(toastFailure)}
                >
                  <i class="fi-rr-folder-open" aria-hidden="true" />
                </button>
                <button type="button" class={controls.icon} title="삭제" aria-label={`${p.name} 삭제`} onClick={() => void remove(p)}>
                  <i class="fi-rr-trash" aria-hidden="true" />
                </button>
              </div>
            </li>
          ))}
        </ul>
      )}
      {creating && (
        <CreateProjectDialog
          takenSlugs={(projects ?? []).map((p) => p.slug)}
          onClose={() => setCreating(false)}
          onCreated={(project) => {
            setCreating(false);
            onOpen(project);
          }}
        />
      )}
      {renaming && (
        <PromptDialog
          title="프로젝트 이름 바꾸기"
          label="새 이름"
          initial={renaming.name}
          submitLabel="바꾸기"
          check={(v) => (v.trim() === '' ? '프로젝트 이름을 입력해 주세요.' : null)}
          onSubmit={(name) => rename(renaming, name)}
          onClose={() => setRenaming(null)}
        />
      )}
      {confirmElement}
    </section>
  );
}
