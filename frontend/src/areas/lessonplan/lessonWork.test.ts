import { describe, expect, it } from 'vitest';
import { EMPTY_REQUEST, reviveWork } from './lessonWork';

const draft = {
  ...EMPTY_REQUEST,
  subject: '과학',
  preparations: '활동지',
  steps: [{ phase: '도입', durationMinutes: 5, teacherActivity: '◎ 동기 유발', studentActivity: '▷ 듣기', materialsNotes: '※ 주의' }],
  evaluation: { standard: '기준', method: '관찰', rubrics: [{ level: '상', description: '잘함' }] },
  createdAt: '2026-03-02 09:05',
};

describe('reviveWork', () => {
  it('gives back what was kept', () => {
    const work = { request: { ...EMPTY_REQUEST, subject: '과학' }, draft, projectSlug: 'quiz', fileName: '지도안.md' };
    expect(reviveWork(JSON.parse(JSON.stringify(work)))).toEqual(work);
  });

  it.each([
    ['not an object', '문자열', null],
    ['a draft without steps', { request: {}, draft: { ...draft, steps: 'x' } }, 'no draft'],
    ['a step that is not a record', { request: {}, draft: { ...draft, steps: [3] } }, 'no draft'],
  ])('drops %s', (_name, stored, expected) => {
    const revived = reviveWork(stored);
    if (expected === null) expect(revived).toBeNull();
    else expect(revived?.draft).toBeNull();
  });

  it('fills missing or mistyped fields with empty text and minutes with whole non-negative numbers', () => {
    const revived = reviveWork({
      request: { subject: 7, unitName: '단원' },
      draft: { ...draft, steps: [{ phase: '정리', durationMinutes: -3.5 }] },
    });
    expect(revived?.request).toEqual({ ...EMPTY_REQUEST, unitName: '단원' });
    expect(revived?.draft?.steps[0]).toEqual({ phase: '정리', durationMinutes: 0, teacherActivity: '', studentActivity: '', materialsNotes: '' });
    expect(revived?.projectSlug).toBe('');
  });
});
