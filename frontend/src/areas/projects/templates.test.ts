import { describe, expect, it } from 'vitest';
import type { TemplateInfo } from './api';
import { defaultTemplate, iconClasses, orderTemplates, teacherWords, templateTitle } from './templates';

const t = (id: string): TemplateInfo => ({ id, name: id, description: '', category: 'web', icon: '', recommendedBuildCmd: '' });

describe('templates', () => {
  it('puts the two classroom templates first, the developer ones last, unknown ones after by id', () => {
    const ids = ['edu-lesson', 'zeta', 'go-api', 'web-static', 'alpha', 'react-vite', 'edu-app-standard', 'vanilla-game'];
    expect(orderTemplates(ids.map(t)).map((x) => x.id)).toEqual([
      'edu-lesson', 'edu-app-standard', 'web-static', 'vanilla-game', 'react-vite', 'go-api', 'alpha', 'zeta',
    ]);
  });

  it('chooses the lesson sheet by default, else the first offered', () => {
    expect(defaultTemplate(['web-static', 'edu-lesson'].map(t))).toBe('edu-lesson');
    expect(defaultTemplate(['go-api', 'web-static'].map(t))).toBe('web-static');
  });

  it('explains templates in a teacher\'s words and names them by title in the list', () => {
    expect(teacherWords(t('edu-lesson'))).toMatch(/학습지/);
    expect(teacherWords({ ...t('zeta'), description: '카탈로그 설명' })).toBe('카탈로그 설명');
    const catalogue = [{ ...t('web-static'), name: '정적 웹 (Vanilla Web)' }];
    expect(templateTitle('web-static', catalogue)).toBe('정적 웹 (Vanilla Web)');
    expect(templateTitle('blank', catalogue)).toBe('빈 프로젝트');
    expect(templateTitle('old-id', catalogue)).toBe('old-id');
  });

  it.each([
    ['fi fi-rr-browser', 'fi fi-rr-browser'],
    ['fi  fi-rr-graduation-cap ', 'fi fi-rr-graduation-cap'],
    ['fi fi-rr-atom" onclick="x', 'fi fi-rr-cube'],
    ['', 'fi fi-rr-cube'],
  ])('icon %j → %j', (icon, classes) => expect(iconClasses(icon)).toBe(classes));
});
