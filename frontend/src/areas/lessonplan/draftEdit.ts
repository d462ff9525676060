// Edits of a lesson-plan draft as new drafts: the editor hands each one up whole, so nothing the
// teacher typed elsewhere in the draft is touched by an edit of one cell.
import type { LessonPlanDraft, LessonStep, RubricLevel } from './api';

export function withStep(draft: LessonPlanDraft, index: number, change: Partial<LessonStep>): LessonPlanDraft {
  return { ...draft, steps: draft.steps.map((s, i) => (i === index ? { ...s, ...change } : s)) };
}

export function withEvaluation(
  draft: LessonPlanDraft,
  change: Partial<Pick<LessonPlanDraft['evaluation'], 'standard' | 'method'>>,
): LessonPlanDraft {
  return { ...draft, evaluation: { ...draft.evaluation, ...change } };
}

export function withRubric(draft: LessonPlanDraft, index: number, change: Partial<RubricLevel>): LessonPlanDraft {
  return {
    ...draft,
    evaluation: {
      ...draft.evaluation,
      rubrics: draft.evaluation.rubrics.map((r, i) => (i === index ? { ...r, ...change } : r)),
    },
  };
}

/** A step's minutes from what was typed: whole, never negative, 0 for anything unreadable. */
export function minutesFrom(text: string): number {
  return Math.max(0, Math.trunc(Number(text) || 0));
}

export function totalMinutes(draft: LessonPlanDraft): number {
  return draft.steps.reduce((sum, s) => sum + s.durationMinutes, 0);
}

/** Rows enough to show a cell without scrolling: its lines, each wrapped at about 20 Hangul. */
export function rowsFor(text: string): number {
  return Math.max(2, text.split('\n').reduce((rows, line) => rows + Math.max(1, Math.ceil(line.length / 20)), 0));
}
