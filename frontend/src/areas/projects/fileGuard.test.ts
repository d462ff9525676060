import { describe, expect, it } from 'vitest';
import { guardByContent, guardByName, guardNotice } from './fileGuard';

describe('guardByName', () => {
  it.each([
    ['assets/logo.png', { kind: 'image', format: 'PNG' }],
    ['사진/교실.JPG', { kind: 'image', format: 'JPG' }],
    ['fonts/NanumGothic.woff2', { kind: 'binary' }],
    ['fonts/a.TTF', { kind: 'binary' }],
    ['docs/지도안.hwp', { kind: 'binary' }],
    ['index.html', null],
    ['icon.svg', { kind: 'image', format: 'SVG' }],
    ['.png', null],
    ['Makefile', null],
    ['png/readme.md', null],
  ])('%s', (path, expected) => {
    expect(guardByName(path)).toEqual(expected);
  });
});

describe('guardByContent', () => {
  it.each([
    ['plain UTF-8 with Hangul', '<p>안녕하세요</p>\n', null],
    ['empty', '', null],
    ['a NUL byte', 'wOF2\u0000\u0001', { kind: 'binary' }],
    ['NUL wins over replacement characters', '\uFFFD\u0000', { kind: 'binary' }],
    ['CP949 bytes read as UTF-8', '\uFFFD\uFFFD\uFFFD\uFFFD 수업', { kind: 'not-utf8' }],
  ])('%s', (_name, content, expected) => {
    expect(guardByContent(content)).toEqual(expected);
  });
});

it('every guard has a Korean notice that says the file is not saved', () => {
  for (const guard of [{ kind: 'image', format: 'PNG' }, { kind: 'image', format: 'TIFF' }, { kind: 'binary' }, { kind: 'not-utf8' }] as const) {
    const { title, detail } = guardNotice(guard);
    expect(title).toContain('읽기 전용');
    expect(detail).toMatch(/저장하지 않습니다/);
  }
});
