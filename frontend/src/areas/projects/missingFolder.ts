// A project whose folder is gone (deleted, moved, renamed outside the editor). The registry keeps
// the entry, so the project still opens; these rules tell that state apart from other failures
// and check the folder a teacher points to instead.
//
// There is no operation that points an entry at another folder. Creating a project reuses a
// folder that already has the new project's name inside the projects folder, as it is, so a
// folder that sits there is taken back losslessly: a new entry named after the folder, then the
// old entry removed.
import { SLUG_PATTERN } from './slug';

/** The back end's message for a project folder that no longer exists. */
export function isMissingFolderMessage(message: string, projectPath: string): boolean {
  const match = /^(?:stat|lstat|open|opendir|openat|chdir) (.*): (?:no such file or directory|not a directory)$/.exec(message);
  return !!match && (match[1] === projectPath || match[1].startsWith(`${projectPath}/`));
}

/** The folder that holds every project: the parent of a project's own folder. */
export function projectsFolderOf(projectPath: string): string {
  const cut = projectPath.replace(/\/+$/, '').lastIndexOf('/');
  return cut <= 0 ? '/' : projectPath.slice(0, cut);
}

/** What is wrong with `folder` as the new home of the project, or null when it can be taken. */
export function takeBackProblem(
  folder: string,
  projectPath: string,
  takenSlugs: readonly string[],
): { problem: string } | { slug: string } {
  const trimmed = folder.trim().replace(/\/+$/, '');
  if (trimmed === '') return { problem: '폴더 위치를 입력해 주세요.' };
  if (!trimmed.startsWith('/') || trimmed.includes('\0')) return { problem: '"/"로 시작하는 전체 폴더 위치를 입력해 주세요.' };
  if (trimmed === projectPath.replace(/\/+$/, '')) {
    return { problem: '원래 폴더 위치입니다. 폴더를 되돌려 놓았다면 "다시 확인"을 눌러 주세요.' };
  }
  const home = projectsFolderOf(projectPath);
  const name = trimmed.slice(trimmed.lastIndexOf('/') + 1);
  if (projectsFolderOf(trimmed) !== home) {
    return { problem: `프로젝트 폴더(${home}) 바로 안에 있는 폴더만 다시 가져올 수 있습니다. 폴더를 그곳으로 옮긴 뒤 다시 시도해 주세요.` };
  }
  if (!SLUG_PATTERN.test(name)) {
    return { problem: '폴더 이름은 영문 소문자, 숫자, 하이픈(-)으로만 되어 있어야 합니다. 폴더 이름을 바꾼 뒤 다시 시도해 주세요.' };
  }
  if (takenSlugs.includes(name)) return { problem: `"${name}" 폴더는 이미 다른 프로젝트가 쓰고 있습니다.` };
  return { slug: name };
}
