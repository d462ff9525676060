import { describe, expect, it } from 'vitest';
import { explainFailure, missingProgram } from './explanations';

describe('explainFailure', () => {
  it.each([
    ['stat /h/TavelundProjects/a: no such file or directory', /^파일이나 폴더를 찾을 수 없습니다\./],
    ['chdir /h/TavelundProjects/a: no such file or directory', /^명령을 실행할 프로젝트 폴더가 없습니다\./],
    ['open /h/a/x.txt: permission denied', /권한이 없습니다/],
    ['exit status 127', /^실행할 프로그램을 찾을 수 없습니다/],
    ['/bin/sh: 1: pnpm: not found', /^'pnpm' 프로그램을 찾을 수 없습니다/],
    ['signal: terminated', /^명령이 끝나기 전에 중단되었습니다/],
  ])('tells %j in Korean and keeps the original apart', (message, text) => {
    const explained = explainFailure(message);
    expect(explained.text).toMatch(text);
    expect(explained.detail).toBe(message);
  });

  it('keeps the kernel explanations with the message inside, and other messages as they are', () => {
    expect(explainFailure('미등록 모듈입니다: x', 'ErrUnknownModule')).toEqual({
      text: '요청한 모듈이 커널에 등록되어 있지 않습니다. 모듈 ID를 확인해 주세요 (미등록 모듈입니다: x).',
      detail: null,
    });
    expect(explainFailure('프로젝트를 찾을 수 없습니다')).toEqual({ text: '프로젝트를 찾을 수 없습니다', detail: null });
    expect(explainFailure('')).toEqual({ text: '알 수 없는 오류가 발생했습니다.', detail: null });
  });
});

describe('missingProgram', () => {
  it.each([
    ['/bin/sh: 1: pnpm: not found', 'pnpm'],
    ['build\nsh: 3: vite: not found\n', 'vite'],
    ['bash: line 1: gradle: command not found', 'gradle'],
    ['file not found', null],
    ['error: module x: not found in registry', null],
  ])('%j → %j', (text, program) => expect(missingProgram(text)).toBe(program));
});
