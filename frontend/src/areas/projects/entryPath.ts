// Checking the path typed for a new file or folder before it is sent; the back end confines
// paths to the project anyway, this only explains the common mistakes in Korean first.
export function entryPathProblem(path: string): string | null {
  const value = path.trim();
  if (value === '' || value.endsWith('/')) return '이름을 입력해 주세요.';
  if (value.startsWith('/') || /^[A-Za-z]:/.test(value) || value.includes('\\')) {
    return '프로젝트 폴더 안의 경로를 "폴더/이름" 형식으로 입력해 주세요.';
  }
  if (value.split('/').some((part) => part === '..' || part === '.' || part === '')) {
    return '경로에 빈 이름이나 "."/".."을 쓸 수 없습니다.';
  }
  return null;
}

/** The text the new-entry dialog starts with: the chosen folder and a slash. */
export const entryPrefix = (folder: string): string => (folder ? `${folder}/` : '');
