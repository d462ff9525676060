// The lesson plan module's records and calls, as the back end writes them.
import { invokeModule } from '../../api/invoke';

export interface TemplateInfo {
  id: string;
  title: string;
  description: string;
  category: string;
  defaultRole: string;
  fields: string[];
}

/** What the teacher typed; empty fields take the sample lesson's values in the back end. */
export interface GenerateRequest {
  templateId: string;
  subject: string;
  gradeSemester: string;
  unitName: string;
  period: string;
  lessonTopic: string;
  lessonModel: string;
  learningGoal: string;
  standard: string;
  keyQuestion: string;
}

export type DraftField = Exclude<keyof GenerateRequest, 'templateId'>;

export interface LessonStep {
  phase: string;
  durationMinutes: number;
  teacherActivity: string;
  studentActivity: string;
  materialsNotes: string;
}

export interface RubricLevel {
  level: string;
  description: string;
}

export interface LessonPlanDraft extends GenerateRequest {
  preparations: string;
  steps: LessonStep[];
  evaluation: { standard: string; method: string; rubrics: RubricLevel[] };
  createdAt: string;
}

export interface ExportResult {
  savedPath: string;
  fileName: string;
  markdown: string;
}

/** The form fields in the order the form shows them, with their labels. */
export const DRAFT_FIELDS: ReadonlyArray<readonly [DraftField, string]> = [
  ['subject', '교과'],
  ['gradeSemester', '학년/학기'],
  ['unitName', '단원'],
  ['period', '차시'],
  ['lessonTopic', '본시 주제'],
  ['lessonModel', '수업 모형'],
  ['learningGoal', '학습 목표'],
  ['standard', '성취기준'],
  ['keyQuestion', '핵심 발문'],
];

export const getTemplates = () => invokeModule<TemplateInfo[]>('hwpform', 'getTemplates');

export const generateDraft = (request: GenerateRequest) =>
  invokeModule<LessonPlanDraft>('hwpform', 'generateDraft', request);

export const exportDoc = (draft: LessonPlanDraft, projectSlug: string, fileName: string) =>
  invokeModule<ExportResult>('hwpform', 'exportDoc', { projectSlug, fileName, draft });

/** Hands the Markdown text to the browser as a file download. */
export function downloadMarkdown(fileName: string, markdown: string): void {
  const url = URL.createObjectURL(new Blob([markdown], { type: 'text/markdown;charset=utf-8' }));
  const link = document.createElement('a');
  link.href = url;
  link.download = fileName;
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 0);
}
