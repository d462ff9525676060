import { describe, expect, it } from 'vitest';
import { draftProblem, filesNeedingRecord, isPlaceholderLicence, LICENCE_CHOICES, OWN_WORK, placeOf, readFindings, sortFindings, sourcesNote } from './findings';

describe('findings', () => {
  it('reads findings safely: bad entries dropped, unknown kinds never harmless', () => {
    const read = readFindings([
      { file: 'app.js', line: 3, kind: 'student', message: '학생 이름 목록', rule: 'name_list' },
      { file: 'logo.png', line: 0, kind: 'provenance', message: '출처' },
      { file: 'x.js', line: -2, kind: 'weird', message: 7 },
      { line: 1, kind: 'secret' },
      'junk',
    ]);
    expect(read).toEqual([
      { file: 'app.js', line: 3, kind: 'student', message: '학생 이름 목록', rule: 'name_list' },
      { file: 'logo.png', line: 0, kind: 'provenance', message: '출처', rule: undefined },
      { file: 'x.js', line: 0, kind: 'secret', message: '', rule: undefined },
    ]);
    expect(readFindings(null)).toEqual([]);
  });

  it('lists blocking findings first, then by file and line, and names the place', () => {
    const sorted = sortFindings([
      { file: 'b.png', line: 0, kind: 'provenance', message: '' },
      { file: 'a.js', line: 9, kind: 'secret', message: '' },
      { file: 'a.js', line: 2, kind: 'student', message: '' },
    ]);
    expect(sorted.map(placeOf)).toEqual(['a.js:2', 'a.js:9', 'b.png']);
    expect(filesNeedingRecord([...sorted, { file: 'b.png', line: 0, kind: 'restricted', message: '' }, { file: 'a.png', line: 0, kind: 'provenance', message: '' }])).toEqual(['a.png', 'b.png']);
  });

  it('never accepts an empty or placeholder licence', () => {
    for (const l of ['', '  ', 'TODO', 'unknown', '-', '모름', ' N/A ']) expect(isPlaceholderLicence(l)).toBe(true);
    for (const c of LICENCE_CHOICES) expect(isPlaceholderLicence(c.value)).toBe(false);
    const draft = { filePath: 'a.png', source: 'https://example.org', author: '', license: 'TODO', attribution: '' };
    expect(draftProblem(draft)).toBe('라이선스를 고르세요.');
    expect(draftProblem({ ...draft, license: 'CC BY 4.0' })).toMatch(/저작자 표시/);
    expect(draftProblem({ ...draft, license: 'CC BY 4.0', attribution: '사진: 홍길동' })).toBeNull();
    expect(draftProblem({ ...draft, source: '', license: OWN_WORK })).toMatch(/직접 만듦/);
    expect(LICENCE_CHOICES.map((c) => c.label)).toEqual(expect.arrayContaining(['공공누리 제1유형 (출처 표시)', '직접 만듦']));
    // The Korean public-licence types keep the words the checker's rules read.
    expect(LICENCE_CHOICES.filter((c) => c.value.startsWith('KOGL-TYPE-')).length).toBe(4);
  });

  it('says the sources were checked only when a build would make the real output', () => {
    expect(sourcesNote('sources', 'npm run build')?.command).toBe('npm run build');
    expect(sourcesNote('sources', '')).toBeNull();
    expect(sourcesNote('output', 'npm run build')).toBeNull();
  });
});
