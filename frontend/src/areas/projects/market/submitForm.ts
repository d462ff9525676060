// The "마켓에 등록" form: its defaults, the choices offered in Korean, the copyright declaration the
// teacher makes, the checks made before anything is sent, and the payload of `submitProject`.
import type { DeploymentRef, SubmitPayload } from './api';

export const DEFAULT_CATEGORY = '수업자료';
export const DEFAULT_AUDIENCE = 'student_distributable';

export const CATEGORIES: readonly string[] = [DEFAULT_CATEGORY, '학습 게임', '평가·퀴즈', '학급 운영', '기타'];

export interface Choice {
  value: string;
  label: string;
}

export const AUDIENCES: readonly Choice[] = [
  { value: DEFAULT_AUDIENCE, label: '학생에게 나눠 줄 수 있는 자료' },
  { value: 'teacher_only', label: '교사만 쓰는 자료' },
];

/** The audience in Korean; a value this screen does not know is shown as it is. */
export const audienceLabel = (value: string) => AUDIENCES.find((a) => a.value === value)?.label ?? value;

/** Whose work the project is: all the teacher's own, or with material of others named below. */
export type Authorship = 'own' | 'withSources';

export interface SubmitForm {
  title: string;
  description: string;
  category: string;
  audience: string;
  authorship: Authorship;
  /** One source a line: what was used, where from, under which licence. */
  sources: string;
  /** The teacher confirms the declaration is true and the material may be shared. */
  confirmed: boolean;
}

export const MAX_TITLE = 80;
export const MAX_DESCRIPTION = 2000;
export const MAX_SOURCES = 20;
export const MAX_SOURCE_LENGTH = 300;

/** A fresh form; the title starts as the project's name. */
export function defaultForm(projectName = ''): SubmitForm {
  return {
    title: Array.from(projectName.trim()).slice(0, MAX_TITLE).join(''),
    description: '',
    category: DEFAULT_CATEGORY,
    audience: DEFAULT_AUDIENCE,
    authorship: 'own',
    sources: '',
    confirmed: false,
  };
}

const length = (s: string) => Array.from(s).length;

/** The listed sources: one a line, blank lines dropped. */
export const sourceLines = (sources: string) =>
  sources
    .split(/\r?\n/)
    .map((line) => line.trim())
    .filter((line) => line !== '');

export type FormField = 'title' | 'description' | 'sources' | 'confirmed';

export interface FormProblem {
  field: FormField;
  text: string;
}

/** Every problem of the form in Korean, in the order of its fields; empty when it can be sent. */
export function formProblems(form: SubmitForm): FormProblem[] {
  const problems: FormProblem[] = [];
  const title = form.title.trim();
  if (title === '') problems.push({ field: 'title', text: '출품 제목을 입력해 주세요.' });
  else if (length(title) > MAX_TITLE) problems.push({ field: 'title', text: `제목은 ${MAX_TITLE}자까지 적을 수 있습니다.` });
  if (length(form.description) > MAX_DESCRIPTION) {
    problems.push({ field: 'description', text: `설명은 ${MAX_DESCRIPTION}자까지 적을 수 있습니다.` });
  }
  if (form.authorship === 'withSources') {
    const lines = sourceLines(form.sources);
    if (lines.length === 0) problems.push({ field: 'sources', text: '가져온 자료의 출처를 한 줄에 하나씩 적어 주세요.' });
    else if (lines.length > MAX_SOURCES) problems.push({ field: 'sources', text: `출처는 ${MAX_SOURCES}줄까지 적을 수 있습니다.` });
    else if (lines.some((line) => length(line) > MAX_SOURCE_LENGTH)) {
      problems.push({ field: 'sources', text: `출처 한 줄은 ${MAX_SOURCE_LENGTH}자까지 적을 수 있습니다.` });
    }
  }
  if (!form.confirmed) problems.push({ field: 'confirmed', text: '저작권 확인란에 표시해 주세요.' });
  return problems;
}

/**
 * The copyright declaration sent with the entry: whether it is all the teacher's own work, the
 * sources of anything taken from others, and that the teacher confirmed both.
 */
export function copyrightDeclaration(form: SubmitForm): Record<string, unknown> {
  return {
    originalWork: form.authorship === 'own',
    sources: form.authorship === 'own' ? [] : sourceLines(form.sources),
    confirmed: form.confirmed,
  };
}

/** The payload of `submitProject` for a deployment: free only, texts trimmed where it matters. */
export function submitPayload(slug: string, form: SubmitForm, deployment: DeploymentRef): SubmitPayload {
  return {
    slug,
    title: form.title.trim(),
    description: form.description.trim(),
    category: form.category.trim() || DEFAULT_CATEGORY,
    audience: form.audience.trim() || DEFAULT_AUDIENCE,
    pricing: 'free',
    priceAmount: 0,
    copyright: copyrightDeclaration(form),
    deployment: { appId: deployment.appId, seq: deployment.seq },
  };
}
