import { describe, expect, it } from 'vitest';
import { entryPathProblem, entryPrefix } from './entryPath';

describe('entryPathProblem', () => {
  it.each(['index.html', 'src/새 파일.js', ' css/style.css ', '.gitignore'])('accepts %j', (path) => {
    expect(entryPathProblem(path)).toBeNull();
  });
  it.each([
    ['', '이름을'],
    ['src/', '이름을'],
    ['/etc/passwd', '프로젝트 폴더 안'],
    ['C:/x', '프로젝트 폴더 안'],
    ['a\\b', '프로젝트 폴더 안'],
    ['../outside.txt', '".."'],
    ['a//b', '빈 이름'],
  ])('refuses %j', (path, reason) => expect(entryPathProblem(path)).toContain(reason));
  it('prefixes the chosen folder', () => {
    expect(entryPrefix('')).toBe('');
    expect(entryPrefix('src/lib')).toBe('src/lib/');
  });
});
