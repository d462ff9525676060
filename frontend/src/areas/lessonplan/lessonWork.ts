// The teacher's lesson-plan work in progress: what the form holds, the draft being edited and
// where it is to be exported. Kept across area switches and restarts; what local storage gives
// back is checked field by field, so an old or damaged entry never breaks the screen.
import { keptStore } from '../../ui/common/keptState';
import type { GenerateRequest, LessonPlanDraft, LessonStep, RubricLevel } from './api';

export interface LessonWork {
  request: GenerateRequest;
  draft: LessonPlanDraft | null;
  projectSlug: string;
  fileName: string;
}

export const EMPTY_REQUEST: GenerateRequest = {
  templateId: '',
  subject: '',
  gradeSemester: '',
  unitName: '',
  period: '',
  lessonTopic: '',
  lessonModel: '',
  learningGoal: '',
  standard: '',
  keyQuestion: '',
};

export const EMPTY_WORK: LessonWork = { request: EMPTY_REQUEST, draft: null, projectSlug: '', fileName: '' };

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
const text = (v: unknown): string => (typeof v === 'string' ? v : '');

function reviveRequest(v: unknown): GenerateRequest {
  const source = isRecord(v) ? v : {};
  const request = { ...EMPTY_REQUEST };
  for (const key of Object.keys(EMPTY_REQUEST) as (keyof GenerateRequest)[]) request[key] = text(source[key]);
  return request;
}

function reviveStep(v: unknown): LessonStep | null {
  if (!isRecord(v)) return null;
  const minutes = typeof v.durationMinutes === 'number' && Number.isFinite(v.durationMinutes) ? v.durationMinutes : 0;
  return {
    phase: text(v.phase),
    durationMinutes: Math.max(0, Math.trunc(minutes)),
    teacherActivity: text(v.teacherActivity),
    studentActivity: text(v.studentActivity),
    materialsNotes: text(v.materialsNotes),
  };
}

function reviveDraft(v: unknown): LessonPlanDraft | null {
  if (!isRecord(v) || !Array.isArray(v.steps) || !isRecord(v.evaluation) || !Array.isArray(v.evaluation.rubrics)) return null;
  const steps = v.steps.map(reviveStep);
  if (steps.some((s) => s === null)) return null;
  const rubrics: RubricLevel[] = v.evaluation.rubrics.filter(isRecord).map((r) => ({ level: text(r.level), description: text(r.description) }));
  return {
    ...reviveRequest(v),
    preparations: text(v.preparations),
    steps: steps as LessonStep[],
    evaluation: { standard: text(v.evaluation.standard), method: text(v.evaluation.method), rubrics },
    createdAt: text(v.createdAt),
  };
}

/** The kept work from what local storage held; anything unusable becomes the empty work. */
export function reviveWork(stored: unknown): LessonWork | null {
  if (!isRecord(stored)) return null;
  return {
    request: reviveRequest(stored.request),
    draft: reviveDraft(stored.draft),
    projectSlug: text(stored.projectSlug),
    fileName: text(stored.fileName),
  };
}

export const lessonWork = () => keptStore<LessonWork>('lessonplan.work', EMPTY_WORK, { persist: true, revive: reviveWork });
