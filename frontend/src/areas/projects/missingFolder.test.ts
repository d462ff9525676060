import { describe, expect, it } from 'vitest';
import { isMissingFolderMessage, projectsFolderOf, takeBackProblem } from './missingFolder';

const path = '/home/t/TavelundProjects/quiz';

describe('isMissingFolderMessage', () => {
  it.each([
    [`stat ${path}: no such file or directory`, true],
    [`chdir ${path}: no such file or directory`, true],
    [`open ${path}/index.html: no such file or directory`, true],
    [`stat ${path}-old: no such file or directory`, false],
    [`stat /elsewhere: no such file or directory`, false],
    [`stat ${path}: permission denied`, false],
    ['프로젝트를 찾을 수 없습니다', false],
  ])('%s → %s', (message, missing) => expect(isMissingFolderMessage(message, path)).toBe(missing));
});

describe('takeBackProblem', () => {
  it('takes a folder with a slug-like name straight inside the projects folder', () => {
    expect(projectsFolderOf(path)).toBe('/home/t/TavelundProjects');
    expect(takeBackProblem(' /home/t/TavelundProjects/quiz-2/ ', path, ['quiz'])).toEqual({ slug: 'quiz-2' });
  });

  it.each([
    ['', '폴더 위치를 입력해 주세요.'],
    ['TavelundProjects/quiz-2', '"/"로 시작하는'],
    [path, '원래 폴더 위치입니다'],
    ['/home/t/Desktop/quiz', '프로젝트 폴더(/home/t/TavelundProjects) 바로 안에'],
    ['/home/t/TavelundProjects/a/b', '바로 안에'],
    ['/home/t/TavelundProjects/Quiz 2', '영문 소문자'],
    ['/home/t/TavelundProjects/other', '이미 다른 프로젝트'],
  ])('refuses %j', (folder, problem) => {
    const answer = takeBackProblem(folder, path, ['quiz', 'other']);
    expect('problem' in answer && answer.problem).toContain(problem);
  });
});
