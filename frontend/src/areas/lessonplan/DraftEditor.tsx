// The draft as a lesson-plan table the teacher can edit in place: the overview, the steps with
// their minutes and three activity columns, and the evaluation rubric.
import type { LessonPlanDraft, LessonStep, RubricLevel } from './api';
import { DRAFT_FIELDS } from './api';
import { minutesFrom, rowsFor, totalMinutes, withEvaluation, withRubric, withStep } from './draftEdit';
import styles from './LessonPlanPanel.module.css';

interface Props {
  draft: LessonPlanDraft;
  onChange: (draft: LessonPlanDraft) => void;
}

type StepText = 'phase' | 'teacherActivity' | 'studentActivity' | 'materialsNotes';

export function DraftEditor({ draft, onChange }: Props) {
  const setStep = (index: number, change: Partial<LessonStep>) => onChange(withStep(draft, index, change));
  const setRubric = (index: number, change: Partial<RubricLevel>) => onChange(withRubric(draft, index, change));
  const stepCell = (step: LessonStep, index: number, key: StepText, label: string) => (
    <td>
      <textarea
        aria-label={`${index + 1}단계 ${label}`}
        lang="ko"
        rows={rowsFor(step[key])}
        value={step[key]}
        onInput={(e) => setStep(index, { [key]: e.currentTarget.value })}
      />
    </td>
  );

  return (
    <section class={styles.draft} aria-label="수업 지도안 초안" data-testid="lesson-draft">
      <h2>교수·학습 과정안</h2>
      <p class={styles.muted}>작성일 {draft.createdAt}</p>
      <div class={styles.overview}>
        {DRAFT_FIELDS.map(([key, label]) => (
          <label key={key}>
            {label}
            <input lang="ko" value={draft[key]} onInput={(e) => onChange({ ...draft, [key]: e.currentTarget.value })} />
          </label>
        ))}
        <label class={styles.wide}>
          학습 준비물
          <input lang="ko" value={draft.preparations} onInput={(e) => onChange({ ...draft, preparations: e.currentTarget.value })} />
        </label>
      </div>

      <h3>교수·학습 전개 과정</h3>
      <table class={styles.steps}>
        <thead>
          <tr>
            <th>단계</th>
            <th>시간(분)</th>
            <th>교수·학습 활동 (교사 발문)</th>
            <th>학생 활동</th>
            <th>자료(▷) 및 유의점(※)</th>
          </tr>
        </thead>
        <tbody>
          {draft.steps.map((step, index) => (
            <tr key={index}>
              {stepCell(step, index, 'phase', '단계')}
              <td>
                <input
                  aria-label={`${index + 1}단계 시간(분)`}
                  type="number"
                  min={0}
                  value={step.durationMinutes}
                  onInput={(e) => setStep(index, { durationMinutes: minutesFrom(e.currentTarget.value) })}
                />
              </td>
              {stepCell(step, index, 'teacherActivity', '교사 활동')}
              {stepCell(step, index, 'studentActivity', '학생 활동')}
              {stepCell(step, index, 'materialsNotes', '자료 및 유의점')}
            </tr>
          ))}
        </tbody>
      </table>
      <p class={styles.muted}>
        총 {totalMinutes(draft)}분 · ◎ 교사 활동, - 발문·지시, ▷ 학생 활동·자료, ※ 유의점
      </p>

      <h3>평가 계획</h3>
      <div class={styles.overview}>
        <label class={styles.wide}>
          평가 기준
          <input
            lang="ko"
            value={draft.evaluation.standard}
            onInput={(e) => onChange(withEvaluation(draft, { standard: e.currentTarget.value }))}
          />
        </label>
        <label class={styles.wide}>
          평가 방법
          <input
            lang="ko"
            value={draft.evaluation.method}
            onInput={(e) => onChange(withEvaluation(draft, { method: e.currentTarget.value }))}
          />
        </label>
      </div>
      <table class={styles.rubric}>
        <thead>
          <tr>
            <th>수준</th>
            <th>성취 기준 도달 정도</th>
          </tr>
        </thead>
        <tbody>
          {draft.evaluation.rubrics.map((rubric, index) => (
            <tr key={index}>
              <td>
                <input aria-label={`평가 수준 ${index + 1}`} lang="ko" value={rubric.level} onInput={(e) => setRubric(index, { level: e.currentTarget.value })} />
              </td>
              <td>
                <textarea
                  aria-label={`${rubric.level} 수준 설명`}
                  lang="ko"
                  rows={2}
                  value={rubric.description}
                  onInput={(e) => setRubric(index, { description: e.currentTarget.value })}
                />
              </td>
            </tr>
          ))}
        </tbody>
      </table>
    </section>
  );
}
