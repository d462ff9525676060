import { describe, expect, it } from 'vitest';
import type { LessonPlanDraft } from './api';
import { minutesFrom, rowsFor, totalMinutes, withEvaluation, withRubric, withStep } from './draftEdit';

const step = (phase: string, durationMinutes: number) => ({
  phase, durationMinutes, teacherActivity: `${phase} 교사`, studentActivity: `${phase} 학생`, materialsNotes: '',
});

const draft = (): LessonPlanDraft => ({
  templateId: 't', subject: '국어', gradeSemester: '5학년 1학기', unitName: '4단원', period: '3/8',
  lessonTopic: '주장과 근거', lessonModel: '토의', learningGoal: '목표', standard: '[6국03-04]', keyQuestion: '왜?',
  preparations: '활동지',
  steps: [step('도입', 5), step('전개', 30), step('정리', 5)],
  evaluation: { standard: '기준', method: '관찰', rubrics: [{ level: '상', description: 'a' }, { level: '중', description: 'b' }] },
  createdAt: '2025-03-01',
});

describe('editing a draft', () => {
  it('changes only the edited step and leaves the original draft as it was', () => {
    const before = draft();
    const after = withStep(before, 1, { teacherActivity: '새 발문', durationMinutes: 25 });
    expect(after.steps[1]).toEqual({ ...before.steps[1], teacherActivity: '새 발문', durationMinutes: 25 });
    expect(after.steps[0]).toBe(before.steps[0]);
    expect(after.steps[2]).toBe(before.steps[2]);
    expect(before.steps[1].teacherActivity).toBe('전개 교사');
    expect(totalMinutes(after)).toBe(35);
    expect(totalMinutes(before)).toBe(40);
  });

  it('changes one rubric level or the evaluation text and keeps the rest of the evaluation', () => {
    const before = draft();
    const rubric = withRubric(before, 0, { description: '매우 잘함' });
    expect(rubric.evaluation.rubrics).toEqual([{ level: '상', description: '매우 잘함' }, { level: '중', description: 'b' }]);
    expect(rubric.evaluation.method).toBe('관찰');
    expect(before.evaluation.rubrics[0].description).toBe('a');

    const method = withEvaluation(rubric, { method: '상호평가' });
    expect(method.evaluation).toEqual({ ...rubric.evaluation, method: '상호평가' });
    expect(method.steps).toBe(before.steps);
  });

  it('ignores an index past the end instead of adding a step', () => {
    expect(withStep(draft(), 7, { phase: 'x' }).steps).toEqual(draft().steps);
  });
});

describe('minutesFrom', () => {
  it.each([
    ['12', 12],
    ['0', 0],
    ['7.9', 7],
    ['-4', 0],
    ['', 0],
    ['십', 0],
    [' 15 ', 15],
  ])('%j is %i minutes', (typed, minutes) => {
    expect(minutesFrom(typed)).toBe(minutes);
  });
});

describe('rowsFor', () => {
  it.each([
    ['', 2],
    ['짧은 줄', 2],
    ['한\n두\n세 줄', 3],
    ['가'.repeat(41), 3],
    [`${'가'.repeat(21)}\n\n끝`, 4],
  ])('%j needs %i rows', (text, rows) => {
    expect(rowsFor(text)).toBe(rows);
  });
});
