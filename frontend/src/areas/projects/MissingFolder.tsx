// What a project shows when its folder is gone: what happened, where the folder was, and the
// ways on: check again (after putting the folder back), take back a folder that now sits under
// another name in the projects folder, or remove the entry from the list.
import type { JSX } from 'preact';
import { useState } from 'preact/hooks';
import { createProject, deleteProject, getTreeAt, listProjects, type Project } from './api';
import { useConfirm } from '../../ui/common/ConfirmDialog';
import { toastFailure } from '../../ui/common/errors';
import { projectsFolderOf, takeBackProblem } from './missingFolder';
import controls from '../../ui/common/controls.module.css';
import styles from './MissingFolder.module.css';

interface Props {
  project: Project;
  onRetry(): void;
  onRemoved(): void;
  onTakenBack(project: Project): void;
}

/** True when the folder is there again (the teacher put it back meanwhile). */
const folderIsBack = (path: string) =>
  getTreeAt(path).then(
    () => true,
    () => false,
  );

export function MissingFolder({ project, onRetry, onRemoved, onTakenBack }: Props) {
  const [folder, setFolder] = useState('');
  const [problem, setProblem] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [confirmElement, confirm] = useConfirm();

  const remove = async () => {
    const sure = await confirm({
      title: '목록에서 지우기',
      message: `"${project.name}" 프로젝트를 목록에서 지웁니다. 폴더는 이미 없으므로 컴퓨터의 다른 파일은 건드리지 않습니다.`,
      confirmLabel: '목록에서 지우기',
      danger: true,
    });
    if (!sure) return;
    setBusy(true);
    try {
      // Removing an entry also removes its folder: never when the folder came back meanwhile.
      if (await folderIsBack(project.path)) return onRetry();
      await deleteProject(project.slug);
      onRemoved();
    } catch (reason) {
      toastFailure(reason);
    } finally {
      setBusy(false);
    }
  };

  const takeBack = async (event: JSX.TargetedEvent<HTMLFormElement>) => {
    event.preventDefault();
    setBusy(true);
    setProblem(null);
    try {
      const taken = (await listProjects()).map((p) => p.slug);
      const answer = takeBackProblem(folder, project.path, taken);
      if ('problem' in answer) return setProblem(answer.problem);
      const place = `${projectsFolderOf(project.path)}/${answer.slug}`;
      if (!(await folderIsBack(place))) return setProblem(`${place} 폴더를 찾을 수 없습니다. 위치를 다시 확인해 주세요.`);
      if (await folderIsBack(project.path)) return onRetry();
      // A blank project over an existing folder keeps every file as it is.
      const replacement = await createProject(project.name, answer.slug, '');
      await deleteProject(project.slug);
      onTakenBack(replacement);
    } catch (reason) {
      toastFailure(reason);
    } finally {
      setBusy(false);
    }
  };

  return (
    <section class={styles.missing} aria-labelledby="missing-folder-heading" data-testid="missing-folder">
      <i class="fi-rr-folder-times" aria-hidden="true" />
      <h2 id="missing-folder-heading">프로젝트 폴더를 찾을 수 없습니다</h2>
      <p>
        이 프로젝트의 파일이 있던 폴더가 지워졌거나 다른 곳으로 옮겨졌습니다. 프로젝트 목록에는 남아 있지만, 폴더가 없어서
        파일을 열거나 명령을 실행할 수 없습니다.
      </p>
      <p class={styles.where}>
        원래 위치: <code>{project.path}</code>
      </p>
      <div class={styles.actions}>
        <button type="button" class={controls.button} disabled={busy} onClick={onRetry}>
          <i class="fi-rr-refresh" aria-hidden="true" /> 다시 확인
        </button>
        <button type="button" class={controls.danger} disabled={busy} onClick={() => void remove()}>
          <i class="fi-rr-trash" aria-hidden="true" /> 목록에서 지우기
        </button>
      </div>
      <form class={styles.takeBack} onSubmit={takeBack} aria-label="다른 폴더에서 다시 가져오기">
        <h3>폴더를 옮겼거나 이름을 바꿨나요?</h3>
        <p>
          프로젝트 폴더(<code>{projectsFolderOf(project.path)}</code>) 안에서 이름만 바뀐 폴더라면, 그 폴더의 전체 위치를 입력해
          다시 가져올 수 있습니다. 파일은 그대로 두고, 폴더 이름이 새 프로젝트 식별자가 됩니다. 다른 곳으로 옮긴 폴더는 먼저 프로젝트
          폴더 안으로 옮겨 주세요.
        </p>
        <label class={controls.field}>
          폴더 위치
          <input
            value={folder}
            spellcheck={false}
            placeholder={`${projectsFolderOf(project.path)}/새-폴더-이름`}
            aria-invalid={!!problem}
            onInput={(e) => setFolder(e.currentTarget.value)}
          />
          {problem && (
            <span class={controls.problem} role="alert">
              {problem}
            </span>
          )}
        </label>
        <div class={styles.actions}>
          <button type="submit" class={controls.primary} disabled={busy || folder.trim() === ''}>
            <i class="fi-rr-folder-download" aria-hidden="true" /> 이 폴더에서 다시 가져오기
          </button>
        </div>
      </form>
      {confirmElement}
    </section>
  );
}
