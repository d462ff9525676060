// The template picker's order, default, icons and teacher-facing explanations. The back end lists
// templates in no fixed order and describes them for developers; teachers meet the two classroom
// templates first, one of them already chosen, each explained in plain words beside its title.
import type { TemplateInfo } from './api';

const KNOWN_ORDER = ['edu-lesson', 'edu-app-standard', 'web-static', 'vanilla-game', 'react-vite', 'go-api'];
export const DEFAULT_TEMPLATE = 'edu-lesson';

/** Templates made for a classroom (they carry the classroom kit). */
export const CLASSROOM_TEMPLATES: readonly string[] = ['edu-lesson', 'edu-app-standard'];

/** What each template is for, in a teacher's words. */
const TEACHER_WORDS: Readonly<Record<string, string>> = {
  'edu-lesson':
    '수업 시간에 학생이 푸는 학습지를 만듭니다. 도입·활동·정리 단계, 퀴즈, 그림 그리기, 제출 버튼이 이미 들어 있어 내용만 바꾸면 됩니다.',
  'edu-app-standard':
    '학생이 그림이나 사진으로 과제를 내는 교실 앱을 만듭니다. 학생 이름 없이 익명으로 제출되고, 인터넷이 끊겨도 기기에 보관했다가 보냅니다.',
  'web-static': '안내 페이지나 간단한 웹 페이지를 만듭니다. 파일 세 개로 된 가장 단순한 시작점입니다.',
  'vanilla-game': '화면의 동그라미를 눌러 점수를 얻는 간단한 학습 게임에서 시작합니다.',
  'react-vite': '화면이 여러 개인 큰 웹 앱을 만듭니다. 코딩에 익숙한 선생님께 알맞습니다.',
  'go-api': '다른 앱이 쓰는 서버 프로그램을 만듭니다. 개발자를 위한 템플릿입니다.',
};

export function orderTemplates(templates: readonly TemplateInfo[]): TemplateInfo[] {
  const rank = (id: string) => {
    const i = KNOWN_ORDER.indexOf(id);
    return i < 0 ? KNOWN_ORDER.length : i;
  };
  return [...templates].sort((a, b) => rank(a.id) - rank(b.id) || a.id.localeCompare(b.id));
}

/** The template chosen when the picker opens: the classroom lesson sheet, else the first offered. */
export function defaultTemplate(templates: readonly TemplateInfo[]): string {
  if (templates.some((t) => t.id === DEFAULT_TEMPLATE)) return DEFAULT_TEMPLATE;
  return orderTemplates(templates)[0]?.id ?? DEFAULT_TEMPLATE;
}

/** The teacher's explanation of a template; the catalogue's own description for unknown ones. */
export function teacherWords(template: TemplateInfo): string {
  return TEACHER_WORDS[template.id] ?? template.description;
}

/** A template's title for the project list; the id itself when the catalogue does not know it. */
export function templateTitle(id: string, templates: readonly TemplateInfo[]): string {
  if (id === 'blank') return '빈 프로젝트';
  return templates.find((t) => t.id === id)?.name ?? id;
}

/** The icon font's class names from a template's icon text; anything else is dropped. */
export function iconClasses(icon: string): string {
  const classes = icon.split(/\s+/).filter((c) => /^fi(-rr-[a-z0-9-]+)?$/.test(c));
  return classes.some((c) => c.startsWith('fi-rr-')) ? classes.join(' ') : 'fi fi-rr-cube';
}
