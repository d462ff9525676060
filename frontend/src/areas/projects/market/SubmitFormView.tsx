// The "마켓에 등록" form of one deployment: title (required), description, category, audience,
// the copyright declaration and the price (free only). Problems are shown beside their fields once
// the teacher tries to send, and focus goes to the first one.
import type { JSX } from 'preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import controls from '../../../ui/common/controls.module.css';
import {
  AUDIENCES,
  CATEGORIES,
  MAX_DESCRIPTION,
  MAX_TITLE,
  formProblems,
  type FormField,
  type SubmitForm,
} from './submitForm';
import styles from './MarketPanel.module.css';

interface Props {
  /** Unique per deployment, so that every field id on the page is unique. */
  idPrefix: string;
  form: SubmitForm;
  onChange(form: SubmitForm): void;
  onSubmit(): void;
  onCancel(): void;
  busy: boolean;
}

export function SubmitFormView({ idPrefix, form, onChange, onSubmit, onCancel, busy }: Props) {
  const [tried, setTried] = useState(false);
  const problems = tried ? formProblems(form) : [];
  const problemOf = (field: FormField) => problems.find((p) => p.field === field)?.text ?? null;
  const id = (name: string) => `${idPrefix}-${name}`;
  const titleRef = useRef<HTMLInputElement>(null);
  const formRef = useRef<HTMLFormElement>(null);

  useEffect(() => titleRef.current?.focus(), []);

  const set = <K extends keyof SubmitForm>(key: K, value: SubmitForm[K]) => onChange({ ...form, [key]: value });
  const textInput =
    (key: 'title' | 'description' | 'sources') =>
    (event: JSX.TargetedEvent<HTMLInputElement | HTMLTextAreaElement>) =>
      set(key, event.currentTarget.value);

  const send = (event: JSX.TargetedEvent<HTMLFormElement>) => {
    event.preventDefault();
    setTried(true);
    const found = formProblems(form);
    if (found.length > 0) {
      const first = formRef.current?.querySelector<HTMLElement>(`#${id(found[0].field)}`);
      first?.focus();
      return;
    }
    onSubmit();
  };

  const described = (field: FormField, hint?: string) => {
    const ids = [hint, problemOf(field) ? id(`${field}-problem`) : undefined].filter(Boolean).join(' ');
    return ids === '' ? undefined : ids;
  };
  const problemLine = (field: FormField) =>
    problemOf(field) && (
      <span id={id(`${field}-problem`)} class={styles.fieldProblem}>
        {problemOf(field)}
      </span>
    );

  return (
    <form ref={formRef} class={styles.form} onSubmit={send} aria-label="마켓 등록 신청서" noValidate data-testid="market-form">
      <div class={controls.field}>
        <label for={id('title')}>제목 (꼭 적어 주세요)</label>
        <input
          ref={titleRef}
          id={id('title')}
          value={form.title}
          onInput={textInput('title')}
          maxLength={MAX_TITLE * 2}
          aria-required="true"
          aria-invalid={problemOf('title') !== null}
          aria-describedby={described('title')}
        />
        {problemLine('title')}
      </div>
      <div class={controls.field}>
        <label for={id('description')}>설명</label>
        <textarea
          id={id('description')}
          rows={3}
          value={form.description}
          onInput={textInput('description')}
          aria-invalid={problemOf('description') !== null}
          aria-describedby={described('description', id('description-hint'))}
        />
        <span id={id('description-hint')} class={controls.hint}>
          어떤 수업에서 어떻게 쓰는 자료인지 적어 주세요 ({MAX_DESCRIPTION}자까지).
        </span>
        {problemLine('description')}
      </div>
      <div class={styles.row}>
        <div class={controls.field}>
          <label for={id('category')}>분류</label>
          <select id={id('category')} value={form.category} onChange={(e) => set('category', e.currentTarget.value)}>
            {CATEGORIES.map((c) => (
              <option key={c} value={c}>
                {c}
              </option>
            ))}
          </select>
        </div>
        <div class={controls.field}>
          <label for={id('audience')}>이용 대상</label>
          <select id={id('audience')} value={form.audience} onChange={(e) => set('audience', e.currentTarget.value)}>
            {AUDIENCES.map((a) => (
              <option key={a.value} value={a.value}>
                {a.label}
              </option>
            ))}
          </select>
        </div>
      </div>
      <fieldset class={styles.choices}>
        <legend>저작권 신고</legend>
        <label>
          <input type="radio" name={id('authorship')} checked={form.authorship === 'own'} onChange={() => set('authorship', 'own')} />
          <span>모두 제가 직접 만든 자료입니다.</span>
        </label>
        <label>
          <input
            type="radio"
            name={id('authorship')}
            checked={form.authorship === 'withSources'}
            onChange={() => set('authorship', 'withSources')}
          />
          <span>다른 사람의 자료(그림, 글, 소리, 코드 등)가 들어 있습니다.</span>
        </label>
        {form.authorship === 'withSources' && (
          <div class={controls.field}>
            <label for={id('sources')}>가져온 자료의 출처</label>
            <textarea
              id={id('sources')}
              rows={3}
              value={form.sources}
              onInput={textInput('sources')}
              aria-required="true"
              aria-invalid={problemOf('sources') !== null}
              aria-describedby={described('sources', id('sources-hint'))}
            />
            <span id={id('sources-hint')} class={controls.hint}>
              한 줄에 하나씩: 자료 이름, 가져온 곳, 라이선스. 예) 고양이 그림, 공공누리 제1유형, https://www.kogl.or.kr
            </span>
            {problemLine('sources')}
          </div>
        )}
        <label>
          <input
            id={id('confirmed')}
            type="checkbox"
            checked={form.confirmed}
            onChange={(e) => set('confirmed', e.currentTarget.checked)}
            aria-invalid={problemOf('confirmed') !== null}
            aria-describedby={described('confirmed')}
          />
          <span>위 내용이 사실이며, 다른 사람의 자료는 출처를 밝히고 이용 허락 범위 안에서 썼음을 확인합니다.</span>
        </label>
        {problemLine('confirmed')}
      </fieldset>
      <p class={controls.hint}>가격: 무료 (무료 파일럿에서는 무료 출품만 가능합니다)</p>
      <div class={styles.actions}>
        <button type="submit" class={controls.primary} disabled={busy}>
          <i class="fi-rr-paper-plane" aria-hidden="true" /> 마켓에 등록
        </button>
        <button type="button" class={controls.button} onClick={onCancel} disabled={busy}>
          취소
        </button>
      </div>
    </form>
  );
}
